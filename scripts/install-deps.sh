#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and fuzz.
# Idempotent; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libspng-dev libplist-dev libexpat1-dev libxxhash-dev libheif-dev
  libdeflate-dev zlib1g-dev  # PNG: libdeflate compresses, zlib finds where each strip's data ends
  python3  # tests only: PNG files read back with Python's zlib, settings files with plistlib
  libcairo2-dev libpango1.0-dev fonts-inter fonts-dejavu-core
  nlohmann-json3-dev libsqlite3-dev libobjc-12-dev
  libcpp-httplib-dev  # the serve benchmark's client
  libssl-dev  # lumiora-sim serve: the WebSocket handshake's SHA-1
  libarchive-dev  # lumiora-sim dpkg lists a package's members before dpkg installs it
  libcli11-dev  # lumiora-sim's command line: its commands, options and help
  chromium  # browser tests only (driven by playwright-core from sim/web/tests)
  libglpk-dev  # tests only: the exact LP referee of the Cassowary tests
  jq  # the main job (scripts/demo.sh) reads the device's answers
  dpkg  # dpkg-deb builds the packages, dpkg installs them on device roots
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser tests' runner (playwright-core, from npm). Checked by command: a machine may have
# a newer Node.js from elsewhere, whose package conflicts with Debian's npm.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
