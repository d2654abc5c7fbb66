#!/usr/bin/env bash
# An install puts down exactly the program, its man page, the documents and the examples (no
# test or fuzz binary), the files that name paths name the installed ones, and the documents
# Debian asks for are in its form: compressed as `gzip -9n` does, the copyright file carrying
# LICENSE.
# Usage: check_installed_files.sh PREFIX   (a tree made by `cmake --install BUILD --prefix PREFIX`)
set -euo pipefail
prefix=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
docdir=share/doc/veldan
status=0

expected=$(
  {
    printf '%s\n' bin/veldan share/man/man1/veldan.1.gz "$docdir/README.md" \
      "$docdir/ARCHITECTURE.md" "$docdir/copyright" "$docdir/changelog.gz"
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
man_page=$(gzip -dc "$prefix/share/man/man1/veldan.1.gz")
for file in share/man/man1/veldan.1.gz "$docdir/examples/veldan.service" \
  "$docdir/examples/veldan.cron"; do
  if gzip -dcf "$prefix/$file" | grep -n '@[A-Z_]*@'; then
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
if ! grep -q "^\.TH VELDAN 1 .*\"veldan $version\"" <<<"$man_page"; then
  echo "the man page does not carry version $version"
  status=1
fi

# Compressed with gzip -9n: the same bytes as compressing the text again that way (no name or
# time stamp inside); the changelog is the one kept in the tree.
for file in share/man/man1/veldan.1.gz "$docdir/changelog.gz"; do
  if ! gzip -dc "$prefix/$file" | gzip -9n | cmp -s - "$prefix/$file"; then
    echo "$file is not what gzip -9n makes of its text"
    status=1
  fi
done
if ! gzip -dc "$prefix/$docdir/changelog.gz" | cmp -s - "$source_dir/doc/changelog"; then
  echo "$docdir/changelog.gz does not hold doc/changelog"
  status=1
fi
# The copyright file: LICENSE's holders, and its terms as one field (" ." for a blank line).
copyright="$prefix/$docdir/copyright"
holders=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
if ! grep -qx "Copyright: $holders" "$copyright" || ! grep -qx "License: Expat" "$copyright"; then
  echo "$docdir/copyright does not name \"$holders\" under the Expat (MIT) licence"
  status=1
fi
if ! diff <(sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d}; s/^$/./; s/^/ /') \
  <(sed '1,/^License: /d' "$copyright") >/dev/null; then
  echo "$docdir/copyright does not carry the terms of LICENSE"
  status=1
fi
exit $status
