#!/usr/bin/env bash
# The main job: sets the machine up, builds, and shows what the device does so far.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
echo "== the object runtime and hooking library at work"
ctest --preset default -L unit -R 'MSHookMessageEx|Objc' --output-on-failure
echo "== dispatch speed"
build/default/bench/objc_bench --benchmark_min_time=0.2
