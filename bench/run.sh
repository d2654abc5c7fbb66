#!/usr/bin/env bash
# Measures veldan's build and daily run against their fair and plain floors (bench/floor_*.cpp)
# on synthetic CDs of growing size, areas and surroundings (bench/README.md lists the cases) and
# prints one line per figure, a chart and a summary table. Figures only: no thresholds, and a
# figure never makes it fail.
#
# Usage: bench/run.sh [PATH-TO-VELDAN] [--quick] [--runs N] [--only TEXT] [--keep] [--svg FILE]
#
# Without a path it builds build-bench/ first with the project's default build type (Release)
# and compiles the floors with the same compiler and -O2; with a path, the floors use $CXX or
# c++. The work happens in a scratch directory under /tmp, removed at the end unless --keep is
# given. See bench/README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

# /usr/bin/time gives the peak memory and valgrind the instruction counts; as root with apt-get
# the missing ones are installed (the runner copes without them, with weaker figures).
missing=()
[[ -x /usr/bin/time ]] || missing+=(time)
command -v valgrind >/dev/null || missing+=(valgrind)
if [[ ${#missing[@]} -gt 0 && $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "== installing: ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" ||
    echo "== could not install ${missing[*]}; going on without"
fi

cxx=${CXX:-c++}
if [[ $# -gt 0 && $1 != -* ]]; then
  veldan=$1
  shift
else
  cmake -S "$root" -B "$root/build-bench" -DVELDAN_TESTS=OFF >/dev/null
  cache=$root/build-bench/CMakeCache.txt
  echo "== building $root/build-bench ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache"))"
  cmake --build "$root/build-bench" -j4 >/dev/null
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
  veldan=$root/build-bench/veldan
fi

exec python3 "$here/runner.py" --veldan "$veldan" --cxx "$cxx" "$@"
