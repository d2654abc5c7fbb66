#!/usr/bin/env bash
# An install puts down exactly the program, its man page, the documents and the examples (no
# test or fuzz binary), and the files that name paths name the installed ones.
# Usage: check_installed_files.sh PREFIX   (a tree made by `cmake --install BUILD --prefix PREFIX`)
set -euo pipefail
prefix=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
docdir=share/doc/veldan
status=0

expected=$(
  {
    printf '%s\n' bin/veldan share/man/man1/veldan.1 "$docdir/README.md" \
      "$docdir/ARCHITECTURE.md"
    for name in cdrom.cfg veldan.cfg demo.sh veldan.service veldan.timer veldan.cron; do
      echo "$docdir/examples/$name"
    done
    (cd "$source_dir/examples" && find cd -type f) | sed "s|^|$docdir/examples/|"
  } | LC_ALL=C sort
)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$expected" != "$installed" ]; then
  echo "installed files differ from the expected ones (< expected, > installed):"
  diff <(echo "$expected") <(echo "$installed") || true
  status=1
fi

# The program runs from where it was put.
if ! "$prefix/bin/veldan" /V | grep -q 'VELDAN v1\.0 - Release # 95RO201524'; then
  echo "bin/veldan /V does not show the version notice"
  status=1
fi
# Made while installing: every placeholder filled in, the program named by its installed path.
for file in share/man/man1/veldan.1 "$docdir/examples/veldan.service" \
  "$docdir/examples/veldan.cron"; do
  if grep -n '@[A-Z_]*@' "$prefix/$file"; then
    echo "$file: placeholder left"
    status=1
  fi
done
for file in "$docdir/examples/veldan.service" "$docdir/examples/veldan.cron"; do
  if ! grep -q "[= ]$prefix/bin/veldan /N=VELDAN.CFG" "$prefix/$file"; then
    echo "$file does not start $prefix/bin/veldan"
    status=1
  fi
done
version=$(sed -n 's/^project(veldan VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
if ! grep -q "^\.TH VELDAN 1 .*\"veldan $version\"" "$prefix/share/man/man1/veldan.1"; then
  echo "the man page does not carry version $version"
  status=1
fi
exit $status
