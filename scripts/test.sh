#!/usr/bin/env bash
# Installs what the project needs, configures and builds from scratch, and runs every test: the
# default build, then the same suite under AddressSanitizer and UBSan (the main job's road
# included), then every fuzz target for a short while from its seeds. Fails on any failure.
#   bash scripts/test.sh [--fuzz-seconds N]   (default 20 a target)
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=20
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds=${2:?--fuzz-seconds needs a number}; shift ;;
    *) echo "test: unknown argument '$1' (use --fuzz-seconds N)" >&2; exit 2 ;;
  esac
  shift
done
bash scripts/install-deps.sh
jobs=$(nproc)

for preset in default asan; do
  echo "== $preset: configure, build, test"
  rm -rf "build/$preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --timeout 600
done

echo "== fuzz: build, then each target for ${fuzz_seconds} s"
rm -rf build/fuzz
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash scripts/fuzz.sh "$fuzz_seconds"
