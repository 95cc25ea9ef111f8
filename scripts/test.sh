#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test web browser arm64
if [ -x scripts/fetch-modules.sh ] || [ -f scripts/fetch-modules.sh ]; then
  bash scripts/fetch-modules.sh build/modules-cache || echo "test.sh: real modules not available; tests that need them skip" >&2
fi
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
ctest --preset default -j "$(nproc)"
# The Debian package, unpacked and run where it lies.
bash scripts/package-check.sh "$(bash scripts/package.sh)"
# The web page, on the data just built, in Chromium against the native demo.
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
ctest --preset web
# The whole show built for 64-bit ARM, run under qemu against the native demo.
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$(nproc)"
ctest --preset arm64
