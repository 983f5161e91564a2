#!/usr/bin/env bash
# Runs cassowary_bench's cases on this tree's solver and on the solver of an earlier commit, and
# prints both sides. The earlier solver is checked out with `git worktree` into a temporary
# folder and built there with this tree's benchmark source; nothing of it enters the tree.
#   scripts/cassowary-before.sh [COMMIT]
# COMMIT defaults to e3b5642, the solver before it checked its own answers.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:-e3b5642}
ours=build/default/bench/cassowary_bench
[ -x "$ours" ] || { echo "cassowary-before: build the default preset first ($ours)" >&2; exit 1; }
git rev-parse --verify -q "$commit^{commit}" >/dev/null ||
    { echo "cassowary-before: no commit $commit in this repository" >&2; exit 1; }

work=$(mktemp -d)
trap 'git worktree remove --force "$work/src" 2>/dev/null || true; rm -rf "$work"' EXIT
git worktree add -q --detach "$work/src" "$commit"
mkdir -p "$work/include"
ln -s "$work/src/platform/Cassowary" "$work/include/Cassowary"
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(cassowary_before CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(benchmark REQUIRED)
file(GLOB solver "$work/src/platform/Cassowary/*.cpp" "$work/src/platform/Cassowary/detail/*.cpp")
add_executable(cassowary_bench "$PWD/bench/cassowary_bench.cpp" \${solver})
target_include_directories(cassowary_bench PRIVATE "$work/include" "$PWD/bench")
target_link_libraries(cassowary_bench PRIVATE benchmark::benchmark)
CMAKE
cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" >/dev/null

filter='^BM_(FullSolve|ResolveAfterEdit|ResolveAfterRemoveAdd)$'
run() { "$1" --benchmark_filter="$filter" --benchmark_repetitions=5 \
          --benchmark_out="$2" --benchmark_out_format=json >/dev/null 2>&1; }
run "$ours" "$work/ours.json"
run "$work/build/cassowary_bench" "$work/before.json"
python3 - "$work/ours.json" "$work/before.json" "$commit" <<'PY'
import json, sys
def medians(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b["real_time"]
    return out
ours, before, commit = medians(sys.argv[1]), medians(sys.argv[2]), sys.argv[3]
print(f"{'case':28} {'this tree (ms)':>15} {commit + ' (ms)':>15} {'ratio':>7}")
for name, t in ours.items():
    b = before.get(name)
    print(f"{name:28} {t:15.3f} {b:15.3f} {t / b:6.2f}x" if b else f"{name:28} {t:15.3f}")
PY
