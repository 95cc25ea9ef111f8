#!/usr/bin/env bash
# Renders each module with s3mplay --wav and with openmpt123 (16-bit, 44.1 kHz,
# linear interpolation, no ramping) into files in one temporary folder,
# interleaved, several rounds, and prints per module the median times of
# each, processor (user + system) and wall, and the ratios of speeds
# (openmpt123's time / s3mplay's: above 1, s3mplay is faster), then the
# median ratios over the modules.
#
#   bench/compare-openmpt.sh [--bin DIR] [--rounds N] [--cpu C] MODULE...
# Defaults: build/bin, 5 rounds, any processor (--cpu pins both to processor C,
# so that a busy machine disturbs both alike). TMPDIR chooses where the renders
# are written.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
usage() {
  echo "usage: bench/compare-openmpt.sh [--bin DIR] [--rounds N] [--cpu C] MODULE..." >&2
  exit 2
}
bin="$root/build/bin"
rounds=5
pin=()
modules=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --bin) [ $# -ge 2 ] || usage; bin="$2"; shift 2 ;;
    --rounds) [ $# -ge 2 ] || usage; rounds="$2"; shift 2 ;;
    --cpu) [ $# -ge 2 ] || usage; pin=(taskset -c "$2"); shift 2 ;;
    -*) usage ;;
    *) modules+=("$1"); shift ;;
  esac
done
[ ${#modules[@]} -gt 0 ] || usage
case "$rounds" in '' | *[!0-9]* | 0) echo "compare-openmpt: --rounds wants a whole number above 0" >&2; exit 2 ;; esac
[ -x "$bin/s3mplay" ] || { echo "compare-openmpt: no s3mplay in $bin" >&2; exit 1; }
command -v openmpt123 >/dev/null || { echo "compare-openmpt: openmpt123 is not installed" >&2; exit 1; }
if [ ${#pin[@]} -gt 0 ] && ! "${pin[@]}" true 2>/dev/null; then
  echo "compare-openmpt: cannot run on processor ${pin[2]}" >&2
  exit 2
fi
for m in "${modules[@]}"; do
  [ -f "$m" ] || { echo "compare-openmpt: $m: no such file" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Seconds of one command as "wall cpu" (cpu: user + system, which a busy
# machine disturbs less), its output thrown away once timed.
seconds() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1) || { echo failed; return; }
  rm -f "$work"/out.*
  echo "$t" | awk '{printf "%.3f %.3f\n", $1, $2 + $3}'
}
ours() { "${pin[@]}" "$bin/s3mplay" "$1" --wav "$work/out.wav"; }
theirs() {
  "${pin[@]}" openmpt123 --batch --stdout --no-float --samplerate 44100 --filter 2 --ramping 0 \
    -q "$1" >"$work/out.raw"
}
# One timed run, appended to the times: module index, tool, wall, cpu.
run() {
  local t
  t=$(seconds "$2" "${modules[$1]}")
  [ "$t" != failed ] || { echo "compare-openmpt: $3 failed on ${modules[$1]}" >&2; exit 1; }
  echo "$1 $3 $t" >>"$times"
}

# Times, one line per run: module index, tool, wall and cpu seconds. Within
# a round the two tools take turns going first.
times="$work/times"
: >"$times"
for round in $(seq 1 "$rounds"); do
  for i in "${!modules[@]}"; do
    if [ $(((round + i) % 2)) -eq 0 ]; then
      run "$i" ours s3mplay
      run "$i" theirs openmpt
    else
      run "$i" theirs openmpt
      run "$i" ours s3mplay
    fi
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The median of one column of one tool's runs on module i.
of() { awk -v i="$1" -v tool="$2" -v col="$3" '$1 == i && $2 == tool {print $col}' "$times" | median; }

printf '%-34s %9s %9s %7s %9s %9s %7s\n' "" "s3mplay" openmpt ratio s3mplay openmpt ratio
printf '%-34s %9s %9s %7s %9s %9s %7s\n' module "cpu s" "cpu s" cpu "wall s" "wall s" wall
: >"$work/cpu"
: >"$work/wall"
for i in "${!modules[@]}"; do
  ac=$(of "$i" s3mplay 4)
  bc=$(of "$i" openmpt 4)
  aw=$(of "$i" s3mplay 3)
  bw=$(of "$i" openmpt 3)
  rc=$(echo "$ac $bc" | awk '{printf "%.2f", $2 / $1}')
  rw=$(echo "$aw $bw" | awk '{printf "%.2f", $2 / $1}')
  echo "$rc" >>"$work/cpu"
  echo "$rw" >>"$work/wall"
  name="$(basename "$(dirname "${modules[$i]}")")/$(basename "${modules[$i]}")"
  [ ${#name} -le 34 ] || name="${name:${#name}-34}"
  printf '%-34s %9.3f %9.3f %6sx %9.3f %9.3f %6sx\n' "$name" "$ac" "$bc" "$rc" "$aw" "$bw" "$rw"
done
echo "median ratio over ${#modules[@]} modules, $rounds rounds: cpu $(median <"$work/cpu")x, wall $(median <"$work/wall")x"
