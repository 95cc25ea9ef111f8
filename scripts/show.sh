#!/usr/bin/env bash
# Installs what is needed, builds the show and runs it: in a window with sound
# when a display is there, else recorded into show.mp4.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/demo --data build/data "$@"
fi
echo "show.sh: no display; recording the show into show.mp4" >&2
build/bin/demo --data build/data --record show.mp4 "$@"
echo "show.sh: the show is in $(pwd)/show.mp4" >&2
