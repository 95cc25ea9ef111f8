#!/usr/bin/env bash
# The whole show's hash lines from a build for another processor, run by its
# emulator, compared with the native demo --hashes on the same data; says how
# many frames and how long each side took.
#
#   tests/host/foreign_hashes.sh NATIVE_BUILD SHOW_HASHES [EMULATOR ARGS...]
set -euo pipefail

native="$1"
program="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

start=$SECONDS
"$native/bin/demo" --data "$native/data" --hashes "$work/native.txt" >/dev/null
native_seconds=$((SECONDS - start))
start=$SECONDS
"$@" "$program" "$native/data" 0 >"$work/foreign.txt" 2>"$work/foreign.err" ||
  { cat "$work/foreign.err"; exit 1; }
foreign_seconds=$((SECONDS - start))

frames=$(wc -l <"$work/native.txt")
if ! cmp -s "$work/native.txt" "$work/foreign.txt"; then
  echo "foreign_hashes: the hashes differ from the native ones (first differences):"
  diff "$work/native.txt" "$work/foreign.txt" | head -5
  exit 1
fi
echo "foreign_hashes: $frames frames identical; native ${native_seconds} s, foreign ${foreign_seconds} s"
