#!/usr/bin/env bash
# Writes every output a change could alter into one folder, so that two builds
# can be compared byte for byte with scripts/compare-outputs.sh:
#   the show's --hashes, --wav (also with --raw-sum), --report and a port log of
#   its first seconds;
#   per module: s3mplay's WAVs (at the card's rate, at 44100 Hz, and the chip's
#   own sum with --raw-sum at the card's rate), s3m-inspect
#   dumps (DMA and programmed I/O), an s3m-trace and a port log of the load;
#   qzk unpack and a few qzk reads of every data file;
#   demo-lab's state after every timeline step on a fixed script.
#
#   scripts/outputs.sh OUT [--bin DIR] [--data DIR] [--modules DIR]...
# Defaults: build/bin, build/data, build/modules-cache.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
usage() {
  echo "usage: scripts/outputs.sh OUT [--bin DIR] [--data DIR] [--modules DIR]..." >&2
  exit 2
}
[ $# -ge 1 ] || usage
case "$1" in -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
out="$1"
shift
bin="$root/build/bin"
data="$root/build/data"
modules=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$(cd "$2" && pwd)"; shift 2 ;;
    --data) data="$(cd "$2" && pwd)"; shift 2 ;;
    --modules) modules+=("$(cd "$2" && pwd)"); shift 2 ;;
    *) usage ;;
  esac
done
[ ${#modules[@]} -gt 0 ] || modules=("$root/build/modules-cache")
mkdir -p "$out"
out="$(cd "$out" && pwd)"
jobs="$(nproc)"

# One command line per job; every job writes into a file or folder of its own.
list="$(mktemp)"
trap 'rm -f "$list"' EXIT

echo "$bin/demo --data $data --hashes $out/show/hashes.txt --wav $out/show/show.wav --report" \
  "> $out/show/report.txt" >>"$list"
echo "$bin/demo --data $data --seconds 4 --hashes $out/show/short-hashes.txt" \
  "--port-log $out/show/port-log.txt > /dev/null" >>"$list"
echo "$bin/demo --data $data --time 01:02:03.04 --seconds 30 --press-esc-at 5" \
  "--press-esc-at 12 --hashes $out/show/esc-hashes.txt --wav $out/show/esc.wav > /dev/null" >>"$list"
echo "$bin/demo --data $data --raw-sum --wav $out/show/show-raw.wav > /dev/null" >>"$list"
mkdir -p "$out/show"

mkdir -p "$out/qzk"
for file in "$data"/*; do
  name="$(basename "$file")"
  echo "$bin/qzk unpack $file $out/qzk/$name.unpacked" >>"$list"
  for range in "0 768" "1000 65535" "51000 4000" "200000 65535"; do
    set -- $range
    echo "$bin/qzk read $file $1 $2 $out/qzk/$name.$1.bin > $out/qzk/$name.$1.txt" >>"$list"
  done
done

mkdir -p "$out/modules"
while IFS= read -r module; do
  name="$(basename "$(dirname "$module")")-$(basename "$module" .s3m)"
  m="$out/modules/$name"
  mkdir -p "$m"
  echo "$bin/s3mplay $module --wav $m/song.wav --rate card > /dev/null" >>"$list"
  echo "$bin/s3mplay $module --wav $m/song-44100.wav > /dev/null" >>"$list"
  echo "$bin/s3mplay $module --wav $m/song-raw.wav --rate card --raw-sum > /dev/null" >>"$list"
  echo "$bin/s3mplay $module --wav $m/song-14.wav --rate card --seconds 20 --ultrasnd 240,1,1,7,11" \
    "> /dev/null" >>"$list"
  echo "$bin/s3m-inspect $module --dump $m/dump-dma --port-log $m/load-port-log.txt > /dev/null" >>"$list"
  echo "$bin/s3m-inspect $module --dump $m/dump-pio --ultrasnd 220,0,0,5,5 > /dev/null" >>"$list"
  echo "$bin/s3m-trace $module --ticks 4000 > $m/trace.csv" >>"$list"
  echo "$bin/s3m-trace $module --ticks 600 --start 180,20,2 > $m/trace-start.csv" >>"$list"
done < <(find "${modules[@]}" -iname '*.s3m' | sort)

mkdir -p "$out/lab"
script="$out/lab/script.txt"
awk 'BEGIN { for (i = 0; i < 3200; i++) {
  line = int(i / 20) " " (i % 64) " " ((i % 997) == 500 ? 1 : 0)
  for (c = 0; c < 16; c++) line = line " " ((i * 7 + c * 13 + int(i / 5) * c) % 65)
  print line } }' >"$script"
"$bin/demo-lab" init --out "$out/lab/start" --seed 4660,22136 >/dev/null
for step in $(seq 1 21); do
  echo "$bin/demo-lab step $step --state $out/lab/start --script $script --out $out/lab/step-$step" \
    "--data $data > /dev/null" >>"$list"
done

echo "outputs: $(wc -l <"$list") jobs on $jobs cores into $out" >&2
failed=0
xargs -P "$jobs" -I{} -d '\n' bash -c '{} 2>/dev/null || echo "outputs: failed: {}" >&2' <"$list" ||
  failed=1
exit $failed
