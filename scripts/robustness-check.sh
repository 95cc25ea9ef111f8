#!/usr/bin/env bash
# Runs the show and the replay tools the way a user can break them, and
# checks that every run ends, cleans up and says why:
#   1. no card (--ultrasnd 200,1,1,5,5): demo --hashes plays the whole show
#      (its last order past 148) and says so; s3mplay --wav and s3m-trace end;
#   2. a FIFO, a directory and a symbolic link to outside in place of each
#      data file: the run ends, warns about that file, leaves no drive C:;
#   3. SIGINT at a random moment of RUNS runs of each emulated-time mode
#      (--wav, --hashes, --record .mp4 and .mkv, --frames) and of s3mplay
#      --wav and s3m-trace, the moment drawn within the time one whole run
#      takes (measured first): exit code 130, every WAV and video readable by
#      ffprobe, every PNG whole (and the last readable by ffprobe), every hash
#      and trace line whole, no drive C: left. A mode none of whose runs the
#      signal reached fails. The runs get SIGINT at its default even where
#      the script was started ignoring it (a background job's);
#   4. the card on IRQ 2 (the AT's IRQ 9): the whole show with music;
#      qzk unpack onto /dev/null leaves the device;
#   5. a full disk (a 256 KiB tmpfs, as root): --wav, --hashes, --frames and
#      s3mplay --wav end with exit 1 naming it, each WAV's header saying what
#      the file holds (data size = file size - 44), every PNG whole; a full
#      TMPDIR is named as the cause of the show's own message;
#   6. a broken pipe (| head -1 on --hashes /dev/stdout, --report, --log) and
#      closed standard streams (>&- 2>&-): exit 141, no drive C: left;
#   7. an ffmpeg that stops reading (a stub on PATH): with a message it ends
#      the recording within seconds, without one a SIGINT does; no file left.
# Prints one line per check and the figures; exits 1 when any check failed.
#
#   scripts/robustness-check.sh [--bin DIR] [--data DIR] [--runs N] [--seed N]
# Defaults: build/bin, build/data, 20 runs, seed 1.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
data="$root/build/data"
runs=20
seed=1
usage() {
  echo "usage: scripts/robustness-check.sh [--bin DIR] [--data DIR] [--runs N] [--seed N]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --bin) bin="$(cd "$2" && pwd)" || usage; shift 2 ;;
    --data) data="$(cd "$2" && pwd)" || usage; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) usage ;;
  esac
done
command -v ffprobe >/dev/null || { echo "robustness-check: needs ffprobe (ffmpeg)" >&2; exit 2; }
RANDOM="$seed"

work="$(mktemp -d)"
trap 'umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT
# Every drive C: of the runs lands here, so that one left behind shows.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
# Background jobs get process groups of their own and keep SIGINT, as the
# jobs of a terminal do.
set -m

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
leftovers() { find "$TMPDIR" -maxdepth 1 -name 'drive-c-*' | wc -l; }
clean_tmp() { rm -rf "${TMPDIR:?}"/*; }

"$bin/qzk" unpack "$data/vorlek2.s3m" "$work/song.s3m" || { echo "cannot unpack the song" >&2; exit 1; }

# --- 1. No card -------------------------------------------------------------------------
nocard="200,1,1,5,5"
notice="no sound card is configured"
if timeout 120 "$bin/demo" --data "$data" --ultrasnd "$nocard" --hashes "$work/h.txt" \
  >/dev/null 2>"$work/err.txt"; then
  last="$(tail -1 "$work/h.txt" | cut -d' ' -f2)"
  if [ "$last" -gt 148 ] && grep -q "$notice" "$work/err.txt"; then
    pass "demo --ultrasnd $nocard --hashes: $(wc -l <"$work/h.txt") frames, last order $last"
  else
    fail "demo --ultrasnd $nocard --hashes: last order $last, notice: $(grep -c "$notice" "$work/err.txt")"
  fi
else
  fail "demo --ultrasnd $nocard --hashes did not end by itself (exit $?)"
fi
if timeout 120 "$bin/s3mplay" "$work/song.s3m" --wav "$work/n.wav" --ultrasnd "$nocard" \
  >"$work/out.txt" 2>"$work/err.txt" && grep -q "$notice" "$work/err.txt"; then
  pass "s3mplay --wav --ultrasnd $nocard: $(cat "$work/out.txt")"
else
  fail "s3mplay --wav --ultrasnd $nocard"
fi
if timeout 120 "$bin/s3m-trace" "$work/song.s3m" --ticks 30000 --ultrasnd "$nocard" \
  >"$work/trace.csv" 2>"$work/err.txt" && grep -q "$notice" "$work/err.txt"; then
  most="$(awk -F, 'NR > 1 && $3 > m { m = $3 } END { print m + 0 }' "$work/trace.csv")"
  pass "s3m-trace --ticks 30000 --ultrasnd $nocard: $(($(wc -l <"$work/trace.csv") - 1)) ticks, orders up to $most"
else
  fail "s3m-trace --ticks 30000 --ultrasnd $nocard"
fi
[ "$(leftovers)" -eq 0 ] || fail "drive C: left behind by the runs without a card"
clean_tmp

# --- 2. Odd things in place of the data files ------------------------------------------
mkdir -p "$work/outside"
echo "outside" >"$work/outside/secret"
# One run: NAME KIND, in a folder and with a TMPDIR of its own; writes its
# verdict into the folder's result file.
odd_run() {
  local name="$1" kind="$2"
  local folder="$work/data-$name-$kind"
  mkdir -p "$folder/tmp"
  cp "$data"/* "$folder/"
  rm "$folder/$name"
  case "$kind" in
    fifo) mkfifo "$folder/$name" ;;
    directory) mkdir "$folder/$name" ;;
    symlink) ln -s "$work/outside/secret" "$folder/$name" ;;
  esac
  TMPDIR="$folder/tmp" timeout 120 "$bin/demo" --data "$folder" --hashes "$folder/h.txt" \
    >/dev/null 2>"$folder/err.txt"
  local code=$?
  local left
  left="$(find "$folder/tmp" -maxdepth 1 -name 'drive-c-*' | wc -l)"
  if [ "$code" -ne 124 ] && grep -q "warning: $name in $folder" "$folder/err.txt" && [ "$left" -eq 0 ]; then
    echo ok >"$folder/result"
  else
    echo "a $kind in place of $name: exit $code, $(grep -c warning "$folder/err.txt") warnings, $left drive C: left" >"$folder/result"
  fi
}
odd_runs=0
for file in "$data"/*; do
  for kind in fifo directory symlink; do
    odd_run "$(basename "$file")" "$kind" &
    odd_runs=$((odd_runs + 1))
    [ $((odd_runs % 6)) -ne 0 ] || wait
  done
done
wait
odd_ok="$(cat "$work"/data-*/result | grep -cx ok)"
while read -r line; do fail "$line"; done < <(cat "$work"/data-*/result | grep -vx ok)
[ "$odd_ok" -eq "$odd_runs" ] && pass "a FIFO, a directory and a link in place of each data file: $odd_ok of $odd_runs runs ended, warned and cleaned up"

# --- 3. SIGINT at random moments -----------------------------------------------------------
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A program started from a script's background job has SIGINT ignored, and
# keeps it so; env puts it back to its default for the runs.
run_one() { env --default-signal=INT "$@" >"$work/out.txt" 2>"$work/err.txt"; }
# Starts a run in its own process group, waits a random time below MAX
# milliseconds, sends SIGINT to the group (as Ctrl+C in a terminal does) and
# waits for it. Sets `code`.
interrupt() {
  local max="$1"
  shift
  run_one "$@" &
  local pid=$!
  local ms=$(((RANDOM * 32768 + RANDOM) % max))
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
  kill -INT -- -"$pid" 2>/dev/null
  wait "$pid"
  code=$?
}

readable() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" >/dev/null 2>&1; }

# One mode: NAME CHECK COMMAND...; CHECK is a function run after each run.
# A whole run first, timed: the signals come within that time.
mode() {
  local name="$1" check="$2"
  shift 2
  local ok=0 ended=0 start max
  rm -rf "$work/cut" && mkdir -p "$work/cut"
  start="$(now_ms)"
  run_one "$@"
  code=$?
  max=$(($(now_ms) - start + 1))
  if [ "$code" -ne 0 ] || ! "$check" || [ "$(leftovers)" -ne 0 ]; then
    fail "$name, whole run: exit $code, $(leftovers) drive C: left; $(tail -c 200 "$work/err.txt")"
  fi
  clean_tmp
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/cut" && mkdir -p "$work/cut"
    interrupt "$max" "$@"
    if [ "$code" -eq 0 ]; then
      ended=$((ended + 1))  # the run ended before the signal came
    fi
    if { [ "$code" -eq 130 ] || [ "$code" -eq 0 ]; } && "$check" && [ "$(leftovers)" -eq 0 ]; then
      ok=$((ok + 1))
    else
      fail "$name, run $i: exit $code, $(leftovers) drive C: left; $(tail -c 200 "$work/err.txt")"
    fi
    clean_tmp
  done
  if [ "$ended" -eq "$runs" ]; then
    fail "SIGINT in $name: no run was interrupted (all $runs ended first)"
  elif [ "$ok" -eq "$runs" ]; then
    pass "SIGINT in $name within ${max} ms: $ok of $runs runs clean ($((runs - ended)) interrupted, $ended ended first)"
  fi
}

check_wav() { [ ! -e "$work/cut/a.wav" ] || readable "$work/cut/a.wav"; }
check_hashes() { ! grep -qvE '^[0-9]+ [0-9]+ [0-9]+ [0-9a-f]{16}$' "$work/cut/h.txt"; }
# A run cut before its first frame leaves no video; one that made frames leaves a readable one.
check_video() {
  local f
  f="$(ls "$work"/cut/v.* 2>/dev/null | head -1)"
  [ -z "$f" ] || readable "$f"
}
# Every PNG named whole (each chunk's CRC right, IEND at the end).
check_pngs() {
  [ $# -eq 0 ] || [ ! -e "$1" ] && return 0
  python3 - "$@" <<'PY'
import struct, sys, zlib
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", name
    at, kind = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, name
        at += 12 + length
    assert kind == b"IEND", name
PY
}
# Every PNG whole; ffprobe reads the last.
check_frames() {
  local last
  last="$(ls "$work"/cut/frames/*.png 2>/dev/null | tail -1)"
  [ -z "$last" ] && return 0
  readable "$last" && check_pngs "$work"/cut/frames/*.png
}
check_trace() { ! awk -F, 'NR == 1 { n = NF } NF != n { bad = 1 } END { exit !bad }' "$work/out.txt"; }

demo=("$bin/demo" --data "$data")
mode "demo --wav" check_wav "${demo[@]}" --wav "$work/cut/a.wav"
mode "demo --hashes" check_hashes "${demo[@]}" --hashes "$work/cut/h.txt"
mode "demo --record .mp4" check_video "${demo[@]}" --record "$work/cut/v.mp4"
mode "demo --record .mkv" check_video "${demo[@]}" --record "$work/cut/v.mkv"
mode "demo --frames" check_frames "${demo[@]}" --frames "$work/cut/frames" --every 25
mode "s3mplay --wav" check_wav "$bin/s3mplay" "$work/song.s3m" --wav "$work/cut/a.wav"
mode "s3m-trace" check_trace "$bin/s3m-trace" "$work/song.s3m" --ticks 30000

# --- 4. The card on IRQ 2 ---------------------------------------------------------------
# The data size in a WAV's header is what the file holds after its header.
wav_whole() {
  python3 - "$1" <<'PY'
import os, struct, sys
name = sys.argv[1]
size = os.path.getsize(name)
with open(name, "rb") as f:
    head = f.read(44)
assert len(head) == 44 and head[:4] == b"RIFF" and head[36:40] == b"data", name
assert struct.unpack("<I", head[4:8])[0] == size - 8, name
assert struct.unpack("<I", head[40:44])[0] == size - 44, name
PY
}
wav_loud() {
  python3 - "$1" <<'PY'
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read()[44:])
assert max(samples, default=0) > 1000, "silent"
PY
}
irq2="220,1,1,2,2"
if timeout 300 "$bin/demo" --data "$data" --ultrasnd "$irq2" --hashes "$work/h.txt" \
  --wav "$work/irq2.wav" >/dev/null 2>"$work/err.txt"; then
  last="$(tail -1 "$work/h.txt" | cut -d' ' -f2)"
  if [ "$last" -gt 148 ] && wav_loud "$work/irq2.wav" && ! grep -q "sound card" "$work/err.txt"; then
    pass "demo --ultrasnd $irq2 --hashes --wav: $(wc -l <"$work/h.txt") frames, last order $last, with music"
  else
    fail "demo --ultrasnd $irq2: last order $last; $(tail -c 200 "$work/err.txt")"
  fi
else
  fail "demo --ultrasnd $irq2 --hashes --wav: exit $?; $(tail -c 200 "$work/err.txt")"
fi
rm -f "$work/irq2.wav"
if "$bin/qzk" unpack "$data/vorlek2.s3m" /dev/null && [ -c /dev/null ]; then
  pass "qzk unpack onto /dev/null: written through, still a device"
else
  fail "qzk unpack onto /dev/null: exit $?, /dev/null $(stat -c %F /dev/null)"
fi
clean_tmp

# --- 5. A full disk --------------------------------------------------------------------
full="$work/full"
mkdir -p "$full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null; then
  nospace="No space left on device"
  # One run onto the full disk: NAME CHECK COMMAND...; it must end with exit 1
  # and name the cause, and CHECK must hold.
  full_run() {
    local name="$1" check="$2"
    shift 2
    rm -rf "${full:?}"/*
    timeout 120 "$@" >/dev/null 2>"$work/err.txt"
    local code=$?
    if [ "$code" -eq 1 ] && grep -q "$nospace" "$work/err.txt" && "$check" && [ "$(leftovers)" -eq 0 ]; then
      pass "$name onto a full disk: exit 1, says so"
    else
      fail "$name onto a full disk: exit $code; $(tail -c 200 "$work/err.txt")"
    fi
    clean_tmp
  }
  full_wav() { wav_whole "$full/a.wav"; }
  full_frames() {
    [ -z "$(find "$full/frames" -name '.*')" ] && check_pngs "$full"/frames/*.png
  }
  full_none() { true; }
  full_run "demo --wav" full_wav "$bin/demo" --data "$data" --wav "$full/a.wav"
  full_run "s3mplay --wav" full_wav "$bin/s3mplay" "$work/song.s3m" --wav "$full/a.wav"
  full_run "demo --hashes" full_none "$bin/demo" --data "$data" --hashes "$full/h.txt"
  full_run "demo --frames" full_frames "$bin/demo" --data "$data" --frames "$full/frames"
  rm -rf "${full:?}"/*
  TMPDIR="$full" timeout 120 "$bin/demo" --data "$data" --hashes "$work/h.txt" >/dev/null \
    2>"$work/err.txt"
  code=$?
  if [ "$code" -eq 1 ] && grep -q "drive C: could not be written: $nospace" "$work/err.txt" &&
    [ -z "$(find "$full" -maxdepth 1 -name 'drive-c-*')" ]; then
    pass "a full TMPDIR: exit 1, drive C:'s full disk named"
  else
    fail "a full TMPDIR: exit $code; $(tail -c 200 "$work/err.txt")"
  fi
  umount "$full"
else
  echo "skip  a full disk: needs root to mount a small tmpfs"
fi

# --- 6. Broken pipes and closed standard streams ------------------------------------------
# COMMAND... | head -1 (the pipe's reader goes away): exit 141, no drive C:.
piped() {
  local name="$1"
  shift
  local code
  timeout 120 "$@" 2>"$work/err.txt" | head -1 >/dev/null
  code="${PIPESTATUS[0]}"
  if [ "$code" -eq 141 ] && [ "$(leftovers)" -eq 0 ]; then
    pass "$name | head -1: exit 141, no drive C: left"
  else
    fail "$name | head -1: exit $code, $(leftovers) drive C: left; $(tail -c 200 "$work/err.txt")"
  fi
  clean_tmp
}
piped "demo --hashes /dev/stdout" "$bin/demo" --data "$data" --hashes /dev/stdout
piped "demo --report" "$bin/demo" --data "$data" --report --seconds 30
timeout 120 "$bin/demo" --data "$data" --hashes "$work/h.txt" --log all 2>&1 | head -1 >/dev/null
code="${PIPESTATUS[0]}"
if [ "$code" -eq 141 ] && [ "$(leftovers)" -eq 0 ]; then
  pass "demo --log all 2>&1 | head -1: exit 141, no drive C: left"
else
  fail "demo --log all 2>&1 | head -1: exit $code, $(leftovers) drive C: left"
fi
clean_tmp
timeout 120 "$bin/demo" --data "$data" --hashes "$work/h.txt" <&- >&- 2>&-
code=$?
if [ "$code" -eq 141 ] && [ "$(leftovers)" -eq 0 ]; then
  pass "demo with its standard streams closed: exit 141, no drive C: left"
else
  fail "demo with its standard streams closed: exit $code, $(leftovers) drive C: left"
fi
clean_tmp

# --- 7. An ffmpeg that stops reading ---------------------------------------------------
stub="$work/stub"
mkdir -p "$stub/says" "$stub/silent"
cat >"$stub/says/ffmpeg" <<'SH'
#!/bin/sh
head -c 3000000 <&3 >/dev/null
echo "stub: No space left on device" >&2
exec sleep 600
SH
printf '#!/bin/sh
exec sleep 600
' >"$stub/silent/ffmpeg"
chmod +x "$stub/says/ffmpeg" "$stub/silent/ffmpeg"
start="$(date +%s)"
PATH="$stub/says:$PATH" timeout 120 "$bin/demo" --data "$data" --record "$work/v.mkv" \
  >/dev/null 2>"$work/err.txt"
code=$?
took=$(($(date +%s) - start))
if [ "$code" -eq 1 ] && grep -q "stub: No space left on device" "$work/err.txt" &&
  [ "$took" -le 10 ] && [ ! -e "$work/v.mkv" ] && [ "$(leftovers)" -eq 0 ]; then
  pass "an ffmpeg that says why and stops reading: ended in $took s with its message"
else
  fail "an ffmpeg that stops reading: exit $code after $took s; $(tail -c 200 "$work/err.txt")"
fi
clean_tmp
PATH="$stub/silent:$PATH" env --default-signal=INT "$bin/demo" --data "$data" \
  --record "$work/v.mp4" >/dev/null 2>"$work/err.txt" &
pid=$!
sleep 2
kill -INT "$pid"
start="$(date +%s)"
timeout 30 tail --pid="$pid" -f /dev/null
wait "$pid"
code=$?
took=$(($(date +%s) - start))
if [ "$code" -eq 130 ] && [ "$took" -le 5 ] && [ ! -e "$work/v.mp4" ] && [ "$(leftovers)" -eq 0 ]; then
  pass "one SIGINT ends a recording whose ffmpeg reads nothing: $took s"
else
  fail "SIGINT with an ffmpeg that reads nothing: exit $code after $took s"
fi
clean_tmp

echo "robustness-check: $failures failed"
[ "$failures" -eq 0 ]
