#!/usr/bin/env bash
# The installed systemd service and timer pass `systemd-analyze verify` without a word: the
# program they start exists and is executable, every key is known, and the man page of
# Documentation= is found. The user of User= need not exist: verify does not look it up.
# Usage: verify_units.sh PREFIX   (a tree made by `cmake --install BUILD --prefix PREFIX`)
set -euo pipefail
examples=$(realpath "$1")/share/doc/veldan/examples
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi
# Unit names must stay veldan.service and veldan.timer, so the pair is verified where it is;
# the man page is looked up in the same install.
messages=$(MANPATH="$(realpath "$1")/share/man:" systemd-analyze verify \
  "$examples/veldan.service" "$examples/veldan.timer" 2>&1) || {
  echo "$messages"
  exit 1
}
if [ -n "$messages" ]; then
  echo "$messages"
  exit 1
fi
