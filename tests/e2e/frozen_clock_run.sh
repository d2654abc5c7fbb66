#!/usr/bin/env bash
# The built program end to end under a frozen clock: the demo CD is built on 3 Jan 1995 and
# moved on 4 Jan 1995 at 06:30:00, which fixes the seed; every output must match byte for byte.
# Usage: frozen_clock_run.sh PATH-TO-VELDAN   (ends with 77, skipped, without faketime)
set -euo pipefail
veldan=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples="$here/../../examples"
if ! command -v faketime >/dev/null; then
  echo "skipped: faketime is not installed (Debian package faketime)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$examples/cd" "$examples/cdrom.cfg" "$examples/veldan.cfg" "$work/"
mkdir "$work/board"
cd "$work"
export TZ=UTC
timeout 60 faketime -f "1995-01-03 09:05:07" "$veldan" /I /N=veldan.cfg /C=cdrom.cfg >build.out
timeout 60 faketime -f "1995-01-04 06:30:00" "$veldan" /N=veldan.cfg >move.out
status=0
for file in build.out move.out veldan.log; do
  cmp "$here/expected/$file" "$file" || { diff <(tr -d '\r' <"$here/expected/$file") <(tr -d '\r' <"$file"); status=1; }
done
for dir in DIR1 DIR2; do
  cmp "$here/expected/$dir" "board/$dir" || status=1
done
exit $status
