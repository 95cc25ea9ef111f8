#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and runs with.
#   scripts/install-deps.sh [web] [browser]
# web adds emscripten, for the web page; browser adds Chromium and its
# WebDriver, which the page's tests drive.
set -euo pipefail

packages=(
  build-essential cmake g++ git pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsoxr-dev libcli11-dev libpng-dev libfreetype-dev fonts-dejavu-core
  ffmpeg
  clang clang-format clang-tidy libclang-rt-14-dev
  xvfb xauth openmpt123 sox
  nlohmann-json3-dev
  help2man file desktop-file-utils man-db
)
for group in "$@"; do
  case "$group" in
    web) packages+=(emscripten) ;;
    browser) packages+=(chromium chromium-driver python3) ;;
    *) echo "install-deps.sh: unknown group $group (web, browser)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
