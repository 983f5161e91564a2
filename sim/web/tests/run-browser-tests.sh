#!/usr/bin/env bash
# The page of `lumiora-sim serve` in the system's Chromium:
#   run-browser-tests.sh LUMIORA_SIM WORK_DIR                     the browser tests (the road,
#       then strangers, tabs and window sizes)
#   run-browser-tests.sh LUMIORA_SIM WORK_DIR --picture ROOT OUT  only the main job's picture:
#       the device at ROOT with the Lumiora pane open, the whole page written to OUT (PNG)
# The pinned test runner is installed with `npm ci` into WORK_DIR, again only when the lock
# changed (no browser is downloaded).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sim="$1"
work="$2"
shift 2
mkdir -p "$work"
# The tests and the main job may share WORK_DIR at the same time: one installs, the other waits.
exec {lock}>"$work/.install-lock"
flock "$lock"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" ||
   [ ! -f "$work/node_modules/playwright-core/package.json" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
flock -u "$lock"
if [ "${1:-}" = --picture ]; then
  NODE_PATH="$work/node_modules" exec node "$here/browser-picture.cjs" "$sim" "${2:?ROOT}" "${3:?OUT}"
fi
NODE_PATH="$work/node_modules" node "$here/browser.test.cjs" "$sim"
NODE_PATH="$work/node_modules" exec node "$here/crowd.test.cjs" "$sim"
