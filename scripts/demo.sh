#!/usr/bin/env bash
# The main job: sets the machine up, builds, installs a simulated device with Lumiora, turns the
# tweak on, gives two of the three home-screen pages and the fallback a wallpaper, launches
# SpringBoard with the tweak injected, and writes one screenshot per page and a contact sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

sim=build/default/lumiora-sim
out=$PWD/out
root=$out/device
domain=com.zentrova.LumioraPrefs
rm -rf "$out"
mkdir -p "$out/screenshots"

echo "== installing a device at $root"
"$sim" install --root "$root" --pages 3
"$sim" defaults --root "$root" write "$domain" toggleLumiora -bool YES

# Wallpapers as the settings pane stores them: JPEG data under ".png" names. Page 1 and page 3
# (Wallpaper0, Wallpaper2) get photos of their own; page 2 has none and shows the fallback.
photos=$root/var/mobile/Media/DCIM/100APPLE
walls=$root/var/NUV/Zentrova/Lumiora
cp "$photos/IMG_0003.JPG" "$walls/Wallpaper0.png"
cp "$photos/IMG_0005.JPG" "$walls/Wallpaper2.png"
cp "$photos/IMG_0002.JPG" "$walls/defaultWallpaper.png"

echo "== SpringBoard with Lumiora"
shots=()
for page in 0 1 2; do
  shot=$out/screenshots/page-$((page + 1)).png
  "$sim" screenshot --root "$root" springboard --page "$page" "$shot"
  shots+=("$shot")
done
"$sim" contact-sheet "$out/screenshots/home-screen.png" "${shots[@]}"

echo "== what the tweak recorded"
"$sim" defaults --root "$root" read "$domain"

echo "== pictures"
for shot in "${shots[@]}"; do echo "  $shot"; done
echo "  $out/screenshots/home-screen.png (all pages side by side)"
