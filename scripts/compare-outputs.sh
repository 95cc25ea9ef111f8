#!/usr/bin/env bash
# Compares two folders written by scripts/outputs.sh byte for byte: prints
# each file that differs or exists on one side only, and a summary line.
# Exit 0 when every file is identical.
#
#   scripts/compare-outputs.sh BEFORE AFTER
set -euo pipefail
case "${1:-}" in -h | --help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -eq 2 ] || { echo "usage: scripts/compare-outputs.sh BEFORE AFTER" >&2; exit 2; }
before="$1"
after="$2"
differ=0
same=0
while IFS= read -r file; do
  if [ ! -f "$before/$file" ]; then
    echo "only in $after: $file"
    differ=$((differ + 1))
  elif [ ! -f "$after/$file" ]; then
    echo "only in $before: $file"
    differ=$((differ + 1))
  elif cmp -s "$before/$file" "$after/$file"; then
    same=$((same + 1))
  else
    echo "differs: $file"
    differ=$((differ + 1))
  fi
done < <( (cd "$before" && find . -type f; cd "$after" && find . -type f) | sed 's|^\./||' | sort -u)
echo "compare-outputs: $same identical, $differ different"
[ "$differ" -eq 0 ]
