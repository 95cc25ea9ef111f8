#!/usr/bin/env bash
# Sizes of qzk pack beside gzip -9 and xz -9: compare_sizes.sh QZK FILE...
set -euo pipefail
if [ $# -lt 2 ] || [ "$1" = "--help" ]; then
  echo "usage: compare_sizes.sh QZK FILE... (prints file, size, qzk, gzip -9, xz -9 in bytes)"
  [ "${1:-}" = "--help" ] && exit 0 || exit 2
fi
qzk=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-32s %10s %10s %10s %10s\n' file size qzk gzip-9 xz-9
for f in "$@"; do
  [ -f "$f" ] || { echo "compare_sizes.sh: $f: no such file" >&2; exit 1; }
  "$qzk" pack "$f" "$work/packed"
  printf '%-32s %10d %10d %10d %10d\n' "$(basename "$f")" "$(wc -c <"$f")" \
    "$(wc -c <"$work/packed")" "$(gzip -9 -c "$f" | wc -c)" "$(xz -9 -c "$f" | wc -c)"
done
