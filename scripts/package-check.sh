#!/usr/bin/env bash
# Checks a built package without installing it: unpacked with dpkg-deb -x into
# a temporary folder, its show run from another working folder and without
# --data gives the same --hashes for the first 20 s as the build tree's; each
# manual page renders and the desktop entry validates.
#   scripts/package-check.sh [PACKAGE.deb]   (default: the one in build/package/)
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/package/vorlek_*.deb)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
mkdir "$work/elsewhere"

build/bin/demo --data build/data --seconds 20 --hashes "$work/built.txt" >/dev/null 2>&1
(cd "$work/elsewhere" && "$work/root/usr/bin/vorlek" --seconds 20 --hashes hashes.txt >/dev/null 2>stderr.txt)
if grep -q warning "$work/elsewhere/stderr.txt"; then
  echo "package-check.sh: the unpacked show warned:" >&2
  cat "$work/elsewhere/stderr.txt" >&2
  exit 1
fi
if ! cmp -s "$work/built.txt" "$work/elsewhere/hashes.txt"; then
  echo "package-check.sh: the unpacked show's hashes differ from the build tree's" >&2
  diff "$work/built.txt" "$work/elsewhere/hashes.txt" | head -5 >&2
  exit 1
fi
frames=$(wc -l <"$work/built.txt")

pages=0
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  problems=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$problems" ] || [ -z "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ]; then
    echo "package-check.sh: $(basename "$page") does not render cleanly: $problems" >&2
    exit 1
  fi
  pages=$((pages + 1))
done
for program in "$work"/root/usr/bin/*; do
  [ -f "$work/root/usr/share/man/man1/$(basename "$program").1.gz" ] || {
    echo "package-check.sh: $(basename "$program") has no manual page" >&2
    exit 1
  }
done
desktop-file-validate "$work"/root/usr/share/applications/vorlek.desktop
echo "package-check.sh: $(basename "$deb"): $frames frames hashed alike, $pages manual pages, desktop entry valid" >&2
