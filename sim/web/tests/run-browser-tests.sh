#!/usr/bin/env bash
# Runs the browser tests of `lumiora-sim serve` in the system's Chromium:
#   run-browser-tests.sh LUMIORA_SIM WORK_DIR
# The pinned test runner is installed with `npm ci` into WORK_DIR (no browser is downloaded).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sim="$1"
work="$2"
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$work/"
(cd "$work" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
NODE_PATH="$work/node_modules" exec node "$here/browser.test.cjs" "$sim"
