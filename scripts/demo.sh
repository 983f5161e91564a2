#!/usr/bin/env bash
# The main job: the road of one wallpaper, as a user walks it. Sets the machine up, builds,
# installs a fresh simulated device (the platform, then the packages with dpkg), boots it and,
# through the device's control channel only, opens Settings -> Lumiora, switches the tweak on,
# reads the tutorial, picks photos for the fallback, page 1 and page 3 and, from page 1's row
# menu, its dark photo, goes home, resprings and pictures every page, a swipe and page 1 in dark;
# then serves the device to the system's headless Chromium and
# pictures the page with the pane open. Writes out/screenshots/ (browser.png the page),
# out/road.png (contact sheet) and out/road.apng (animation), and prints what the device
# recorded.
#
#   bash scripts/demo.sh [--no-build] [--build DIR] [--out DIR]
#
# --no-build uses the build folder as it is (the e2e test runs it so); --build names that folder
# (default build/default: another preset's, e.g. build/asan, runs the road on that build);
# --out writes elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
out=$PWD/out
tree=$PWD/build/default
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --out) out=$(realpath -m "${2:?--out needs a folder}"); shift ;;
    --build) tree=$(realpath -m "${2:?--build needs a build folder}"); shift ;;
    *) echo "demo: unknown argument '$1' (use --no-build, --build DIR, --out DIR)" >&2; exit 2 ;;
  esac
  shift
done

if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)"
fi

sim=$tree/lumiora-sim
[ -x "$sim" ] || { echo "demo: no lumiora-sim in $tree (build it, or name the build with --build)" >&2; exit 1; }
root=$out/device
shots=$out/screenshots
frames=$out/frames
domain=com.zentrova.LumioraPrefs
started=$SECONDS

fail() {
  echo "demo: $*" >&2
  exit 1
}

{ rm -rf "$out" && mkdir -p "$shots" "$frames" && : >"$out/sheet.list" && : >"$out/frames.list"; } 2>/dev/null ||
  fail "cannot make the folder $out for the pictures"

echo "== installing a fresh device at $root (platform, then packages with dpkg)"
"$sim" install --root "$root" --pages 4 >"$out/install.log" 2>&1 ||
  fail "install failed: $(tail -n 1 "$out/install.log")"

echo "== booting the device"
coproc DEVICE { exec "$sim" boot --root "$root" 2>"$out/device.log"; }
device_pid=$DEVICE_PID
device_in=${DEVICE[1]}
device_out=${DEVICE[0]}
trap 'exec {device_in}>&- 2>/dev/null || true; wait "$device_pid" 2>/dev/null || true' EXIT

# send STEP JSON: one command to the device; its answer lands in $answer. Any error ends the job
# with one line naming the step.
send() {
  local step=$1 command=$2
  printf '%s\n' "$command" >&"$device_in" 2>/dev/null || fail "$step: the device is gone ($(tail -n 1 "$out/device.log"))"
  IFS= read -r -t 30 answer <&"$device_out" || fail "$step: no answer from the device ($(tail -n 1 "$out/device.log"))"
  [ "$(jq -r '.ok' <<<"$answer")" = true ] || fail "$step: $(jq -r '.error // .' <<<"$answer")"
}
tap_text() { send "tap \"$1\"" "$(jq -cn --arg t "$1" '{cmd:"tap",text:$t}')"; }
idle() { send "${1:-wait}" '{"cmd":"wait-idle"}'; }

# tap_view STEP FILTER: a tap at the centre of the view that the jq FILTER picks from the list of
# all views (the disc and the close cross show no text to tap).
tap_view() {
  local point
  send "$1" '{"cmd":"dump"}'
  point=$(jq -r "[.tree | .. | objects | select(has(\"class\"))] | $2 | .window
    | if . == null then empty else \"\(.[0] + .[2] / 2) \(.[1] + .[3] / 2)\" end" <<<"$answer")
  [ -n "$point" ] || fail "$1: not on screen"
  send "$1" "$(jq -cn --argjson x "${point% *}" --argjson y "${point#* }" '{cmd:"tap",x:$x,y:$y}')"
}

frame_count=0
# frame SECONDS: a frame of the animation, shown for SECONDS.
frame() {
  frame_count=$((frame_count + 1))
  local file
  file=$frames/$(printf '%04d' "$frame_count").png
  send "frame $frame_count" "$(jq -cn --arg p "$file" '{cmd:"screenshot",path:$p}')"
  printf '%s\t%s\n' "$file" "${1:-1}" >>"$out/frames.list"
}
shot_count=0
# shot NAME CAPTION: a screenshot of this step, on the contact sheet and held in the animation.
shot() {
  shot_count=$((shot_count + 1))
  local file
  file=$shots/$(printf '%02d' "$shot_count")-$1.png
  send "screenshot $1" "$(jq -cn --arg p "$file" '{cmd:"screenshot",path:$p}')"
  printf '%s\t%s\n' "$file" "$2" >>"$out/sheet.list"
  frame_count=$((frame_count + 1))
  cp "$file" "$frames/$(printf '%04d' "$frame_count").png"
  printf '%s\t%s\n' "$frames/$(printf '%04d' "$frame_count").png" 1.2 >>"$out/frames.list"
}
# animate SECONDS STEP: frames every STEP seconds of clock time for SECONDS.
animate() {
  local t=0
  while [ "$(jq -n --argjson t "$t" --argjson s "$1" '$t < $s')" = true ]; do
    send "advance" "$(jq -cn --argjson s "$2" '{cmd:"advance",seconds:$s}')"
    frame "$2"
    t=$(jq -n --argjson t "$t" --argjson s "$2" '$t + $s')
  done
}

send "boot" '{"cmd":"ping"}'

echo "== 1. SpringBoard starts with 4 pages; the tweak (still off) records them"
shot home-before "Home, tweak off"
echo "   totalPages = $("$sim" defaults --root "$root" read "$domain" totalPages)"

echo "== 2. Settings -> Lumiora: the switch, the tutorial, the wallpaper list"
tap_text "Settings"; idle
shot settings "Settings"
tap_text "Lumiora"; idle
shot pane-off "Lumiora, off"
tap_view "tap the disc" 'map(select(.class == "LUMToggleView")) | first'
animate 1.2 0.1
idle
shot pane-on "Lumiora, on"
tap_text "Tutorial"; idle
shot tutorial "Tutorial"
tap_text "Continue"; idle
frame 1
tap_text "Done"; idle
tap_text "Config Lumiora"; idle
shot list-before "Wallpaper list"
tap_text "Fallback Wallpaper"; idle
shot picker "Photo picker"
tap_text "IMG_0003.JPG"; idle             # a portrait JPEG
frame 1
tap_text "Page 1"; idle
tap_text "IMG_0005.JPG"; idle             # a portrait stored on its side (EXIF orientation 6)
frame 1
tap_text "Page 3"; idle
tap_text "IMG_0018.HEIC"; idle            # a HEIC portrait
send "hold Page 1" '{"cmd":"press","text":"Page 1"}'; idle
frame 1                                    # the row's menu
tap_text "Choose Dark Photo"; idle
tap_text "IMG_0015.JPG"; idle             # page 1's photo for the dark appearance
shot list-after "List with picks"
tap_view "close the list" 'map(select(.class == "ZVHeaderView")) | last
  | [.subviews[] | select(.class == "UIButton")] | first'
idle
frame 1

echo "== 3. Home, respring, every page and a swipe"
send "home" '{"cmd":"home"}'; idle
send "respring" '{"cmd":"respring"}'
send "respring" '{"cmd":"ping"}'; idle
shot page-1 "Page 1"
# A finger from the right edge of page 1 to the left, held half-way for a picture.
send "swipe" '{"cmd":"touch","phase":"down","x":370,"y":420}'
for x in 340 310 280 250 220 195; do
  send "advance" '{"cmd":"advance","seconds":0.04}'
  send "swipe" "$(jq -cn --argjson x "$x" '{cmd:"touch",phase:"move",x:$x,y:420}')"
  frame 0.1
done
shot mid-swipe "Half-way to page 2"
for x in 150 100 50 20; do
  send "advance" '{"cmd":"advance","seconds":0.04}'
  send "swipe" "$(jq -cn --argjson x "$x" '{cmd:"touch",phase:"move",x:$x,y:420}')"
done
send "swipe" '{"cmd":"touch","phase":"up","x":20,"y":420}'
animate 0.4 0.1
idle
shot page-2 "Page 2 (fallback)"
for page in 3 4; do
  send "swipe to page $page" '{"cmd":"swipe","from":[370,420],"to":[20,420],"seconds":0.25}'
  idle
  shot "page-$page" "Page $page$([ "$page" = 4 ] && echo " (fallback)")"
done
send "home" '{"cmd":"home"}'; idle              # back to page 1
send "dark" '{"cmd":"appearance","style":"dark"}'
animate 0.3 0.1                            # page 1's photos cross-fade
idle
shot page-1-dark "Page 1 in dark"

send "quit" '{"cmd":"quit"}'
exec {device_in}>&-
wait "$device_pid" || fail "the device session ended with status $?"
trap - EXIT

echo "== 4. the device in a browser: Settings -> Lumiora in headless Chromium"
bash sim/web/tests/run-browser-tests.sh "$sim" "$tree/sim/browser-tests" \
  --picture "$root" "$shots/browser.png" >"$out/browser.log" 2>&1 ||
  fail "the browser picture: $(grep -v '^lumiora-sim: ' "$out/browser.log" | tail -n 1)"
echo "  $shots/browser.png"

echo "== 5. pictures"
"$sim" contact-sheet --list "$out/sheet.list" --columns 5 --width 300 "$out/road.png" ||
  fail "the contact sheet could not be made"
"$sim" animation --list "$out/frames.list" --width 300 "$out/road.apng" ||
  fail "the animation could not be made"
while IFS=$'\t' read -r file caption; do echo "  $file  ($caption)"; done <"$out/sheet.list"
echo "  $out/road.png   (contact sheet of the $shot_count steps, in order, captioned)"
echo "  $out/road.apng  (animation of the whole road, $frame_count frames)"

echo "== 6. what was recorded"
echo "-- defaults read $domain"
"$sim" defaults --root "$root" read "$domain"
echo "-- the wallpaper directory"
"$sim" images --root "$root" /var/NUV/Zentrova/Lumiora
echo "-- dpkg -l"
"$sim" dpkg --root "$root" -l | grep -E '^(ii|Desired|\|\||\+\+)' || true
echo "== done in $((SECONDS - started)) s"
