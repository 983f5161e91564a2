#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz preset for a while, each from its seeds in
# fuzz/corpus/<target>/ (the committed seeds are read, never written: what a run finds goes to a
# temporary corpus). Fails on the first target that crashes, leaks or times out, naming it and
# keeping its input.
#   bash scripts/fuzz.sh [SECONDS]   (default 20 a target; build the fuzz preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bin=build/fuzz/fuzz
[ -d "$bin" ] || { echo "fuzz: no $bin (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=0
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  found=1
  mkdir -p "$work/$name"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== $name: ${seconds} s from ${seeds[*]:-no seeds}"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$PWD/build/fuzz/$name-" "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    tail -n 30 "$work/$name.log" >&2
    echo "fuzz: $name failed; its input is in build/fuzz/$name-*" >&2
    exit 1
  fi
  grep -E "^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)" "$work/$name.log" | tail -n 1 || true
done
[ "$found" = 1 ] || { echo "fuzz: no fuzz_* targets in $bin" >&2; exit 1; }
