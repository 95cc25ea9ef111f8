#!/usr/bin/env bash
# Builds the Debian package of the show and its tools into build/package/
# (vorlek_VERSION_ARCH.deb) and prints its path: the default build, then
# cpack with the dependencies dpkg-shlibdeps finds in the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the package's path goes to stdout.
bash scripts/install-deps.sh >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >&2
rm -f build/package/*.deb
(cd build && cpack --config CPackConfig.cmake >&2)
ls build/package/*.deb
