#!/usr/bin/env bash
# The show in a window on a virtual X server with SDL's software renderer and
# no sound device: when its first frame is presented (SHOW_PRESENT_LOG's
# figure, from the start of the process; median of RUNS runs), and with
# --cpu the share of a core it takes over SECONDS seconds after a 5 s start.
#
#   window_figures.sh DEMO DATA [RUNS] [--cpu SECONDS]   (default 9 runs)
#
# The emulated start-up (the sample upload at the card's DMA rate) is part of
# the first figure: `demo --report` gives the emulated second step 1 starts.
set -euo pipefail
if [ $# -lt 2 ] || [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -ge 1 ] && { [ "$1" = "--help" ] || [ "$1" = "-h" ]; } && exit 0 || exit 2
fi
demo=$1
data=$2
shift 2
runs=9
cpuSeconds=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cpu) cpuSeconds=${2:-}; shift 2 || { echo "window_figures.sh: --cpu needs SECONDS" >&2; exit 2; } ;;
    *) runs=$1; shift ;;
  esac
done
[ -x "$demo" ] || { echo "window_figures.sh: $demo: not a program" >&2; exit 1; }
[ -d "$data" ] || { echo "window_figures.sh: $data: no such folder" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "window_figures.sh: needs Xvfb (apt-get install xvfb)" >&2; exit 1; }
for n in "$runs" "$cpuSeconds"; do
  case "$n" in '' | *[!0-9]*) echo "window_figures.sh: RUNS and SECONDS must be numbers" >&2; exit 2 ;; esac
done

work=$(mktemp -d)
xvfb=
show=
finish() {
  [ -n "$show" ] && kill "$show" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window_figures.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  SHOW_PRESENT_LOG=1

# Starts the show in the background; its stderr goes to $work/err.
startShow() {
  : >"$work/err"
  "$demo" --data "$data" >/dev/null 2>"$work/err" &
  show=$!
}
stopShow() {
  kill "$show" 2>/dev/null || true
  wait "$show" 2>/dev/null || true
  show=
}

: >"$work/firsts"
for ((i = 0; i < runs; i++)); do
  startShow
  for _ in $(seq 100); do grep -q "first frame" "$work/err" && break; sleep 0.05; done
  stopShow
  sed -n 's/.*first frame presented \([0-9.]*\) s.*/\1/p' "$work/err" >>"$work/firsts"
done
[ -s "$work/firsts" ] || { echo "window_figures.sh: the show presented no frame" >&2; exit 1; }
sort -n "$work/firsts" | awk '{ v[NR] = $1 } END {
  printf "first frame presented: median %.3f s after start (%d runs, %.3f .. %.3f)\n",
    v[int((NR + 1) / 2)], NR, v[1], v[NR] }'

if [ "$cpuSeconds" -gt 0 ]; then
  ticks() { awk '{ print $14 + $15 }' "/proc/$show/stat"; }
  startShow
  sleep 5
  t0=$(ticks)
  s0=$EPOCHREALTIME
  sleep "$cpuSeconds"
  t1=$(ticks)
  s1=$EPOCHREALTIME
  stopShow
  awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    printf "processor: %.1f%% of a core over %.1f s in the window\n", 100 * (b - a) / hz / (e - s), e - s }'
fi
