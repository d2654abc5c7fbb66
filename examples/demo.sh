#!/usr/bin/env bash
# Builds the demo CD's database in a scratch directory, then runs two daily moves and shows
# the DIR files that grew. Usage: examples/demo.sh PATH-TO-VELDAN
# The scratch directory is removed at the end unless VELDAN_DEMO_KEEP=1 is set.
set -euo pipefail
veldan=$(realpath "${1:?usage: examples/demo.sh PATH-TO-VELDAN}")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldan-demo.XXXXXX")
if [ "${VELDAN_DEMO_KEEP:-}" = 1 ]; then
  trap 'echo "== kept the scratch directory $scratch" >&2' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi
cp -r "$here/cd" "$here/cdrom.cfg" "$here/veldan.cfg" "$scratch/"
mkdir "$scratch/board"
cd "$scratch"
echo "== scratch directory: $scratch"
echo "== build the database: veldan /I /N=veldan.cfg /C=cdrom.cfg"
"$veldan" /I /N=veldan.cfg /C=cdrom.cfg
for day in 1 2; do
  echo
  echo "== daily run $day: veldan /N=veldan.cfg"
  "$veldan" /N=veldan.cfg
done
for dir in board/*; do
  echo
  echo "== $dir"
  tr -d '\r' < "$dir"
done
echo
echo "== veldan.log"
tr -d '\r' < veldan.log
