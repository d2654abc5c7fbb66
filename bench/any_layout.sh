#!/usr/bin/env bash
# The cost of option /A: the instructions (callgrind) of the build of the synthetic CD without
# /A and with it, their ratio, and what each stored. Figures only, no threshold.
#
# Usage: bench/any_layout.sh [PATH-TO-VELDAN] [--entries N]   (default 32000 entries)
#
# Without a path it builds build-bench/ first (Release, as bench/run.sh does). Needs valgrind
# and python3; the work happens in a scratch directory under /tmp, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

if [[ $# -gt 0 && $1 != -* ]]; then
  veldan=$(realpath "$1")
  shift
else
  cmake -S "$root" -B "$root/build-bench" -DVELDAN_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" -j4 >/dev/null
  veldan=$root/build-bench/veldan
fi
entries=32000
if [[ $# -ge 2 && $1 == --entries ]]; then entries=$2; fi
command -v valgrind >/dev/null || { echo "valgrind is needed for the instruction counts" >&2; exit 1; }

work=$(mktemp -d /tmp/veldan-any-layout.XXXXXX)
[[ -n ${KEEP:-} ]] || trap 'rm -rf "$work"' EXIT; echo "scratch: $work" >&2
python3 "$here/generate_cd.py" --entries "$entries" --out "$work" >/dev/null
mkdir -p "$work/board"

# The instructions of one build, $1 naming it, the rest its extra options.
instructions() {
  local name=$1
  shift
  (cd "$work" && rm -f veldan.dat veldan.msg &&
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
      "$veldan" /I /N=VELDAN.CFG /C=CDROM.CFG "$@" >"$work/$name.out" 2>"$work/$name.err")
  cp "$work/veldan.dat" "$work/$name.dat"
  cp "$work/veldan.msg" "$work/$name.msg"
  sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$work/$name.callgrind" | head -1
}

without=$(instructions without)
with=$(instructions with /A)
records() { echo $(($(stat -c %s "$work/$1.dat") / 172)); }
lines() { echo $(($(stat -c %s "$work/$1.msg") / 51)); }
echo "build of $entries entries ($(ls "$work"/cd | wc -l) listings), instructions (callgrind):"
printf '  without /A  %15d   %d records, %d description lines\n' "$without" "$(records without)" "$(lines without)"
printf '  with /A     %15d   %d records, %d description lines\n' "$with" "$(records with)" "$(lines with)"
python3 -c "print(f'  ratio       {$with / $without:15.3f}')"
