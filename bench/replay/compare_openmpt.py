#!/usr/bin/env python3
"""Compares the replay with openmpt123 on real modules.

For each module: the order/row sequence over time (s3m-trace against
openmpt123's position display), the loudness envelope of `s3mplay --wav`
against `openmpt123 --render` (both 44.1 kHz, linear interpolation), and the
render time of both in one run. Prints one line per module and a summary.

Usage: compare_openmpt.py BIN_DIR MODULE...   (BIN_DIR holds s3m-trace, s3mplay)
"""
import array
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import wave

# Loudness envelopes: RMS over windows of this length (a steady texture of
# short chip loops makes finer windows follow phase cancellations between
# channels, which depend on the exact pitch arithmetic of each player).
BASE_WINDOW_SECONDS = 0.05
ENVELOPE_WINDOWS = (0.25, 1.0)
LAG_SEARCH_SECONDS = 0.5
SEGMENT_SECONDS = 20.0
SEGMENT_LAG_SECONDS = 2.0


def file_orders(path):
    """Raw order bytes of the S3M file and the compacted positions the loader keeps."""
    data = open(path, "rb").read()
    count = data[0x20] | data[0x21] << 8
    raw = list(data[0x60:0x60 + count])
    compact_of_raw = {}
    kept = 0
    for index, value in enumerate(raw):
        if value == 255:
            break
        if value == 254:
            continue
        compact_of_raw[index] = kept
        kept += 1
    return compact_of_raw


def openmpt_positions(module, seconds):
    """(time, raw order, row) every 10 ms of openmpt123's playback."""
    out = tempfile.mktemp(suffix=".wav")
    command = ("openmpt123 --batch --progress --update 10 --samplerate 44100 --filter 2 "
               f"--end-time {seconds:.3f} --force -o {out} '{module}'")
    text = subprocess.run(["script", "-qc", command, "/dev/null"], capture_output=True,
                          timeout=600).stdout.decode("latin-1")
    if os.path.exists(out):
        os.remove(out)
    positions = []
    for player, position in re.findall(r"Player\.+: (.*?)\n.*?Position\.+: ([0-9:.]+)", text.replace("\r", "\n"), re.S):
        fields = re.sub(r":+", ":", player)
        order = re.search(r"Ord:(\d+)", fields)
        row = re.search(r"Row:(\d+)", fields)
        minutes, secs = position.split(":")
        if order and row:
            positions.append((int(minutes) * 60 + float(secs), int(order.group(1)), int(row.group(1))))
    return positions


def replay_rows(bin_dir, module, seconds):
    """(time, order, row) of every row the replay reads, and the rate it runs at."""
    ticks = int(seconds * 60) + 10
    text = subprocess.run([os.path.join(bin_dir, "s3m-trace"), module, "--ticks", str(ticks)],
                          capture_output=True, check=True, timeout=600).stdout.decode()
    rows = []
    last = None
    for line in text.splitlines()[1:]:
        fields = line.split(",")
        interrupts, order, row = int(fields[1]), int(fields[2]), int(fields[3])
        loop = int(fields[7])
        if loop != 0:
            break
        # The row was read at the tick, five interrupts before this line.
        t = (interrupts - 5) / 1250.0
        if (order, row) != last:
            rows.append((t, order, row))
            last = (order, row)
        if t > seconds:
            break
    return rows


def visits(samples):
    """The (order, row) sequence with the time each was first seen."""
    out = []
    for t, order, row in samples:
        if not out or out[-1][1:] != (order, row):
            out.append((t, order, row))
    return out


def compare_positions(module, bin_dir, seconds):
    compact = file_orders(module)
    theirs = [(t, compact.get(o, -1), r) for t, o, r in visits(openmpt_positions(module, seconds))]
    # A little longer: the tick rule may make our rows come later.
    ours = replay_rows(bin_dir, module, seconds * 1.05)
    all_keys = [(o, r) for _, o, r in ours]
    # Our row 0 shows from the start, before it is read: its time says nothing.
    ours = ours[1:]
    their_keys = [(o, r) for _, o, r in theirs]
    our_keys = [(o, r) for _, o, r in ours]
    matched = 0
    errors = []
    j = 0
    for t, o, r in theirs:
        # openmpt123 samples every 10 ms, so it may skip a short row: look ahead.
        k = j
        while k < len(our_keys) and k < j + 4 and our_keys[k] != (o, r):
            k += 1
        if k < len(our_keys) and our_keys[k] == (o, r):
            matched += 1
            errors.append(ours[k][0] - t)
            j = k + 1
    agreement = matched / len(theirs) if theirs else 0.0
    # The identical stretch, from where their first sample meets our rows
    # (openmpt123's first display may come after a short first row).
    start = all_keys.index(their_keys[0]) if their_keys and their_keys[0] in all_keys else 0
    prefix = 0
    for a, b in zip(their_keys, all_keys[start:]):
        if a != b:
            break
        prefix += 1
    first_difference = theirs[prefix][0] if prefix < len(theirs) else None
    # Our first row comes `speed` ticks after the start, and openmpt123 shows
    # positions every 10 ms: the timing figure is the spread of the row times
    # around their typical offset.
    errors.sort()
    offset = errors[len(errors) // 2] if errors else 0.0
    timing = max(abs(e - offset) for e in errors) if errors else 0.0
    return agreement, prefix, first_difference, timing, len(theirs)


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2, path
        frames = w.readframes(w.getnframes())
        rate = w.getframerate()
        channels = w.getnchannels()
    samples = array.array("h")
    samples.frombytes(frames)
    return samples, rate, channels


def energies(path):
    """Mean square of every base window."""
    samples, rate, channels = read_wav(path)
    window = int(rate * BASE_WINDOW_SECONDS) * channels
    out = []
    for start in range(0, len(samples) - window + 1, window):
        chunk = samples[start:start + window]
        out.append(sum(x * x for x in chunk) / window)
    return out


def envelope(base, seconds, lag=0):
    """RMS over windows of `seconds`, starting `lag` base windows in."""
    n = max(1, round(seconds / BASE_WINDOW_SECONDS))
    base = base[lag:] if lag >= 0 else base
    return [math.sqrt(sum(base[i:i + n]) / n) for i in range(0, len(base) - n + 1, n)]


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else 0.0


def envelope_correlations(ours_path, theirs_path):
    """Envelope correlation at each window size, with our start delay taken
    out (the lag, in base windows, at which the fine envelopes agree best),
    and the mean over 20-second segments each at its own best lag: a song
    whose tempo the tick rule rounds down drifts slowly, which the whole-song
    figure counts against the sound."""
    ours, theirs = energies(ours_path), energies(theirs_path)
    lags = int(LAG_SEARCH_SECONDS / BASE_WINDOW_SECONDS)
    lag = max(range(0, lags + 1), key=lambda k: correlation(ours[k:], theirs))
    whole = [correlation(envelope(ours, w, lag), envelope(theirs, w)) for w in ENVELOPE_WINDOWS]
    segment = int(SEGMENT_SECONDS / BASE_WINDOW_SECONDS)
    drift = int(SEGMENT_LAG_SECONDS / BASE_WINDOW_SECONDS)
    local = []
    for begin in range(0, len(theirs) - segment + 1, segment):
        target = envelope(theirs[begin:begin + segment], ENVELOPE_WINDOWS[0])
        best = max(correlation(envelope(ours[begin + k:begin + k + segment], ENVELOPE_WINDOWS[0]),
                               target) for k in range(max(-begin, -drift), drift + 1))
        local.append(best)
    return whole + [sum(local) / len(local) if local else 0.0], lag


def render(bin_dir, module, seconds, folder):
    ours = os.path.join(folder, "ours.wav")
    theirs_module = os.path.join(folder, "module.s3m")
    shutil.copy(module, theirs_module)
    begin = time.perf_counter()
    subprocess.run([os.path.join(bin_dir, "s3mplay"), module, "--wav", ours, "--seconds",
                    f"{seconds:.3f}"], check=True, capture_output=True)
    our_time = time.perf_counter() - begin
    begin = time.perf_counter()
    subprocess.run(["openmpt123", "--render", "--force", "--quiet", "--no-float", "--samplerate",
                    "44100", "--filter", "2", "--end-time", f"{seconds:.3f}", theirs_module],
                   check=True, capture_output=True)
    their_time = time.perf_counter() - begin
    return ours, theirs_module + ".wav", our_time, their_time


def song_seconds(bin_dir, module, folder):
    """How long the replay plays until it wraps (s3mplay's default end)."""
    out = subprocess.run([os.path.join(bin_dir, "s3mplay"), module, "--wav",
                          os.path.join(folder, "length.wav")], check=True,
                         capture_output=True).stdout.decode()
    return float(re.search(r": ([0-9.]+) s at", out).group(1))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    bin_dir = sys.argv[1]
    total_ours = total_theirs = 0.0
    print(f"{'module':<28} {'seconds':>7} {'rows':>5} {'agree':>6} {'prefix':>6} "
          f"{'1st diff s':>10} {'max dt ms':>9} {'env .25s':>8} {'env 1s':>7} {'env 20s seg':>11} "
          f"{'ours s':>7} {'openmpt s':>9} {'ratio':>6}")
    for module in sys.argv[2:]:
        with tempfile.TemporaryDirectory() as folder:
            seconds = min(song_seconds(bin_dir, module, folder), 180.0)
            agreement, prefix, first, timing, rows = compare_positions(module, bin_dir, seconds)
            ours, theirs, our_time, their_time = render(bin_dir, module, seconds, folder)
            corrs, lag = envelope_correlations(ours, theirs)
        total_ours += our_time
        total_theirs += their_time
        name = os.path.relpath(module, os.path.dirname(os.path.dirname(module)))
        first_text = f"{first:.2f}" if first is not None else "-"
        print(f"{name:<28} {seconds:7.1f} {rows:5d} {agreement:6.1%} {prefix:6d} {first_text:>10} "
              f"{timing * 1000:9.0f} {corrs[0]:8.3f} {corrs[1]:7.3f} {corrs[2]:11.3f} {our_time:7.2f} {their_time:9.2f} "
              f"{their_time / our_time:6.1f}")
    print(f"render time in all: s3mplay {total_ours:.2f} s, openmpt123 {total_theirs:.2f} s, "
          f"openmpt123 / s3mplay = {total_theirs / total_ours:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
