#!/usr/bin/env bash
# Installs what is needed, builds the show for the web page (the web preset,
# on the show's data from the native build) and serves build-web/site/ on
# http://127.0.0.1:8000/ (another port with PORT=N). Any static web server can
# serve that folder: the page needs no special headers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh web
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target show_song show_pictures
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
port="${PORT:-8000}"
echo "web.sh: the show is on http://127.0.0.1:$port/ (Ctrl+C stops the server)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
