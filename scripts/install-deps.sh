#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and runs with.
#   scripts/install-deps.sh [test] [web] [browser] [arm64] [compare]
# Without a group: what the show needs to build and run. test adds what the
# tests, benchmarks and checks need (GoogleTest, Google Benchmark, clang and
# its tools, Xvfb, the reference player, the package check's tools); web
# adds emscripten, for the web page; browser adds Chromium and its WebDriver,
# which the page's tests drive; arm64 the cross compiler for 64-bit ARM and
# qemu's user-mode emulation, which runs the show built with it; compare the
# reference player and numpy, for bench/compare-sound.py. apt's own
# lines show how far it has got.
set -euo pipefail

packages=(
  build-essential cmake g++ git pkg-config
  libsdl2-dev libsoxr-dev libcli11-dev libpng-dev libfreetype-dev fonts-dejavu-core
  ffmpeg nlohmann-json3-dev
  help2man
)
for group in "$@"; do
  case "$group" in
    test)
      packages+=(googletest libgtest-dev libgmock-dev libbenchmark-dev
                 clang clang-format clang-tidy libclang-rt-14-dev xvfb xauth openmpt123
                 file desktop-file-utils man-db) ;;
    web) packages+=(emscripten) ;;
    browser) packages+=(chromium chromium-driver python3) ;;
    arm64) packages+=(g++-aarch64-linux-gnu qemu-user) ;;
    compare) packages+=(openmpt123 python3-numpy) ;;
    *) echo "install-deps.sh: unknown group $group (test, web, browser, arm64, compare)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps.sh: installing ${#missing[@]} packages and what they need: ${missing[*]}" >&2
# apt's lines (one per package fetched, unpacked and set up) go to stderr, so
# that a long installation is seen to move; -q drops the redrawn bars that
# fill a log.
$sudo apt-get update -q >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
echo "install-deps.sh: done" >&2
