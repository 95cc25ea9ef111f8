#!/usr/bin/env bash
# Installs what is needed, builds the show and runs it: in a window with sound
# when a display is there, else recorded into show.mp4.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "show.sh: configuring the build" >&2
cmake --preset default >/dev/null
# The show and its data only; scripts/test.sh builds the tests and benchmarks.
echo "show.sh: building the show and its data" >&2
# A long compile or link prints nothing for a while: after 10 s of quiet a
# line says the build goes on.
cmake --build --preset default -j "$(nproc)" --target demo_program show_song show_pictures 2>&1 |
  while :; do
    if IFS= read -r -t 10 line; then
      printf '%s\n' "$line"
    elif [ $? -gt 128 ]; then
      echo "show.sh: still building ($SECONDS s since the start)"
    else
      break
    fi
  done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The show ends with 0 however it ends (even when the window is closed); 1
  # means no window could be opened, and then it is recorded instead.
  status=0
  build/bin/demo --data build/data "$@" || status=$?
  [ "$status" -eq 1 ] || exit "$status"
  echo "show.sh: no window could be opened; recording the show into show.mp4" >&2
else
  echo "show.sh: no display; recording the show into show.mp4" >&2
fi
build/bin/demo --data build/data --record show.mp4 "$@"
echo "show.sh: the show is in $(pwd)/show.mp4" >&2
