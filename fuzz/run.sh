#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory, runs each for a bounded
# time and merges what adds coverage into fuzz/corpus/<name>/. A crash stops the script and
# leaves its input as build-fuzz/fuzz/artifacts/<name>-crash-*.
# Usage: fuzz/run.sh [SECONDS-PER-TARGET] [TARGET...]   (default 60 s; build dir FUZZ_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(listing any_layout configuration move_run)
build=${FUZZ_BUILD_DIR:-build-fuzz}

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDAN_FUZZ=ON >/dev/null
cmake --build "$build" --parallel --target fuzzers

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
for name in "${targets[@]}"; do
  corpus="fuzz/corpus/$name"
  finds=$(mktemp -d)
  trap 'rm -rf "$finds"' EXIT
  echo "== $name: ${seconds} s"
  # New inputs go to the scratch directory first; the saved corpus is only read.
  "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$finds" "$corpus"
  echo "== $name: merging into $corpus"
  # Only inputs that reach new code are kept (edges, not hit counts): a corpus of a few dozen.
  "$build/fuzz/${name}_fuzzer" -merge=1 -use_counters=0 -use_value_profile=0 -max_len=4096 \
    "$corpus" "$finds"
  rm -rf "$finds"
done
