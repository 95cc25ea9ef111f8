#!/usr/bin/env bash
# qzk unpack of a packed file beside gzip -dc of a gzip of the same unpacked
# bytes, run in turns for several rounds; prints the medians and the ratio of
# speeds (above 1: qzk is faster).
#
#   unpack_vs_gzip.sh QZK PACKED [ROUNDS] [--zeros]   (default 40 rounds)
#
# Both commands write their output to a file. Each round also runs both on an
# empty input (a packed empty file, a gzip of nothing): what that costs is
# the tool's start-up, and the second ratio leaves it out of both sides. As a
# floor, each round also writes the unpacked file with cat: what reading and
# writing those bytes costs a program that does nothing else.
# --zeros also packs 16 MiB of zeros (a few KB packed; packing takes a while)
# and prints the median time qzk takes to unpack it.
set -euo pipefail
if [ $# -lt 2 ] || [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -ge 1 ] && { [ "$1" = "--help" ] || [ "$1" = "-h" ]; } && exit 0 || exit 2
fi
qzk=$1
packed=$2
rounds=40
zeros=false
for arg in "${@:3}"; do
  case "$arg" in
    --zeros) zeros=true ;;
    *) rounds=$arg ;;
  esac
done
[ -x "$qzk" ] || { echo "unpack_vs_gzip.sh: $qzk: not a program" >&2; exit 1; }
[ -f "$packed" ] || { echo "unpack_vs_gzip.sh: $packed: no such file" >&2; exit 1; }
case "$rounds" in '' | *[!0-9]* | 0) echo "unpack_vs_gzip.sh: ROUNDS must be a number above 0" >&2; exit 2 ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$qzk" unpack "$packed" "$work/plain"
gzip -9 -n -c "$work/plain" >"$work/plain.gz"
: >"$work/empty"
"$qzk" pack "$work/empty" "$work/empty.qzk"
gzip -9 -n -c "$work/empty" >"$work/empty.gz"
bytes=$(wc -c <"$work/plain")

# Microseconds one command takes, from bash's own clock (no process for it).
elapsed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}
qzkRun() { "$qzk" unpack "$1" "$2"; }
gzipRun() { gzip -dc "$1" >"$2"; }
catRun() { cat "$1" >"$2"; }

: >"$work/times"
for ((i = 0; i < rounds; i++)); do
  echo "qzk $(elapsed qzkRun "$packed" "$work/out.qzk")" >>"$work/times"
  echo "gzip $(elapsed gzipRun "$work/plain.gz" "$work/out.gz")" >>"$work/times"
  echo "qzk-empty $(elapsed qzkRun "$work/empty.qzk" "$work/out-empty.qzk")" >>"$work/times"
  echo "gzip-empty $(elapsed gzipRun "$work/empty.gz" "$work/out-empty.gz")" >>"$work/times"
  echo "cat $(elapsed catRun "$work/plain" "$work/out.cat")" >>"$work/times"
done
cmp -s "$work/out.qzk" "$work/plain" || { echo "unpack_vs_gzip.sh: qzk unpacked other bytes" >&2; exit 1; }
cmp -s "$work/out.gz" "$work/plain" || { echo "unpack_vs_gzip.sh: gzip gave other bytes" >&2; exit 1; }

median() { awk -v k="$1" '$1 == k { print $2 }' "$work/times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
q=$(median qzk)
g=$(median gzip)
qe=$(median qzk-empty)
ge=$(median gzip-empty)
c=$(median cat)
awk -v q="$q" -v g="$g" -v qe="$qe" -v ge="$ge" -v c="$c" -v bytes="$bytes" -v rounds="$rounds" \
  -v name="$(basename "$packed")" 'BEGIN {
  printf "%s: %d bytes unpacked, %d rounds, median microseconds\n", name, bytes, rounds
  printf "  qzk unpack   %8d   (empty file %6d)\n", q, qe
  printf "  gzip -dc     %8d   (empty file %6d)\n", g, ge
  printf "  cat          %8d   (of the unpacked file)\n", c
  printf "  speed of qzk against gzip: %.2fx; without the start-up: %.2fx\n", g / q, (g - ge) / (q - qe)
}'

if $zeros; then
  head -c 16777216 /dev/zero >"$work/zeros"
  "$qzk" pack "$work/zeros" "$work/zeros.qzk"
  : >"$work/times"
  for ((i = 0; i < (rounds + 3) / 4; i++)); do
    echo "zeros $(elapsed qzkRun "$work/zeros.qzk" "$work/out.zeros")" >>"$work/times"
  done
  cmp -s "$work/out.zeros" "$work/zeros" || { echo "unpack_vs_gzip.sh: qzk unpacked other bytes" >&2; exit 1; }
  printf "  16 MiB of zeros packed into %d bytes: qzk unpack %d microseconds\n" \
    "$(wc -c <"$work/zeros.qzk")" "$(median zeros)"
fi
