#!/usr/bin/env bash
# Builds the Debian package from a build directory and checks it: its file list is exactly what
# an install under /usr puts down, its control fields are filled in, and installed with dpkg
# into a scratch root (against this machine's versions of the libraries it depends on) the
# program runs from PATH and man finds its page. Its program is stripped and hardened (read with
# readelf), and lintian, where it is installed, finds no error and no warning in it.
# Needs dpkg-dev (dpkg-shlibdeps), file, man-db, binutils; lintian for the last check.
# Usage: tests/package/check_deb.sh BUILD-DIR
set -euo pipefail
build=$(realpath "${1:?usage: tests/package/check_deb.sh BUILD-DIR}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/veldan_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >"$scratch/cpack.out" 2>&1) || { cat "$scratch/cpack.out"; exit 1; }
echo "built $deb"

# The same files, directories included, as a staged install under /usr.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null
staged=$(cd "$scratch/stage" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
packed=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; s|/$||' | grep . | LC_ALL=C sort)
if [ "$staged" != "$packed" ]; then
  echo "the package's files differ from the staged install (< staged, > package):"
  diff <(echo "$staged") <(echo "$packed") || true
  status=1
fi

for field in Package Version Architecture Maintainer Section Depends Description; do
  value=$(dpkg-deb -f "$deb" "$field")
  [ -n "$value" ] || { echo "control field $field is empty"; status=1; }
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || { echo "Section is not utils"; status=1; }

# A scratch root whose dpkg database knows this machine's packages that the package needs.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
for package in $(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g'); do
  dpkg-query -s "$package" >>"$root/var/lib/dpkg/status" 2>/dev/null && echo >>"$root/var/lib/dpkg/status"
done
if ! dpkg --root="$root" --log=/dev/null -i "$deb" >"$scratch/dpkg.out" 2>&1; then
  cat "$scratch/dpkg.out"
  status=1
fi
if ! PATH="$root/usr/bin:$PATH" veldan /V | grep -q "VELDAN v1\.0 - Release"; then
  echo "veldan /V does not run from PATH after dpkg -i"
  status=1
fi
if ! MANPATH="$root/usr/share/man" MANWIDTH=80 man veldan 2>&1 | grep -q "^VELDAN(1)"; then
  echo "man veldan does not show the page after dpkg -i"
  status=1
fi

# The packaged program as Debian's build flags and packaging tools leave one: position-independent,
# relocations read-only and bound at start, stack protector and checked C library calls in use,
# no symbol table and no compiler notes.
program="$root/usr/bin/veldan"
hardening_fault() { echo "usr/bin/veldan: $1"; status=1; }
header=$(readelf -h "$program")
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
symbols=$(readelf --dyn-syms -W "$program")
sections=$(readelf -SW "$program")
if ! { grep -q 'Type: *DYN' <<<"$header" && grep -q 'FLAGS_1.* PIE' <<<"$dynamic"; }; then
  hardening_fault "not position-independent"
fi
grep -q GNU_RELRO <<<"$segments" || hardening_fault "no read-only relocations (RELRO)"
grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || hardening_fault "not bound at start (BIND_NOW)"
grep -q ' __stack_chk_fail' <<<"$symbols" || hardening_fault "no stack protector"
grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || hardening_fault "no checked (fortified) calls"
! grep -q ' \.symtab ' <<<"$sections" || hardening_fault "not stripped"
! grep -q ' \.comment ' <<<"$sections" || hardening_fault "keeps its .comment section"

# lintian with every tag shown: an error or a warning fails; the info tags are printed.
if command -v lintian >/dev/null; then
  lintian_status=0
  lintian -I --pedantic "$deb" >"$scratch/lintian.out" 2>&1 || lintian_status=$?
  sed '/running with root privileges is not recommended/d' "$scratch/lintian.out"
  if grep -Eq '^[EW]: ' "$scratch/lintian.out" || [ $lintian_status -gt 1 ]; then
    echo "lintian finds errors or warnings (status $lintian_status)"
    status=1
  fi
else
  echo "lintian not run: it is not installed (Debian package lintian)"
fi
[ $status -eq 0 ] && echo "the package holds exactly the installed files, installs with dpkg and" \
  "its program is hardened and stripped"
exit $status
