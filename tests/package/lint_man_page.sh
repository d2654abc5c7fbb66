#!/usr/bin/env bash
# The man page formats without a single warning, under groff with all warnings on and under man
# as `man veldan` shows it. Usage: lint_man_page.sh PATH-TO-veldan.1[.gz]   (installed compressed)
set -uo pipefail
page=$1
if ! command -v groff >/dev/null; then
  echo "skipped: groff is not installed (Debian package groff-base)"
  exit 77
fi
export LC_ALL=C.UTF-8
exec 3>&1
warnings=$(
  gzip -dcf "$page" | groff -man -ww -z -Tutf8 2>&1 || echo "groff failed"
  if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed"
  else
    echo "man is not installed (Debian package man-db): checked with groff alone" >&3
  fi
)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
