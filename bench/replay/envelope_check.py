#!/usr/bin/env python3
"""Compares the loudness envelope of `s3mplay --wav` with `openmpt123 --render`.

For each module both render the song (s3mplay at its default rate until its
song wraps, at most --longest seconds; openmpt123 as long at 44,100 Hz, with
linear interpolation). The loudness of a window is the RMS of its samples
about their mean in that window, channel by channel: a voice the card has
stopped keeps sounding the byte it stopped on, a steady offset that is no
loudness. Our start delay is taken out first (the lag up to 0.5 s at which
100 ms envelopes agree best).

The replay's tick rule rounds some tempos down (tempo 96 plays 38 ticks a
second, not 38.4), so its rows drift slowly against openmpt123's: the main
figure reads our sound on a time line that runs up to 4 % slower or faster
(the rate at which the 100 ms envelopes agree best).

Prints one line per module: its seconds, the start lag, the drift, the
correlation of the --window envelopes on that time line (r), at the start
lag alone (r 1 lag), and of plain RMS windows at that lag (plain).

  bench/replay/envelope_check.py [--bin DIR] [--window S] [--longest S] [--fail-below R] MODULE...

Exit 1 when --fail-below is given and a module's r is not above it.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
from operator import mul

from compare_openmpt import correlation, read_wav

RATE = 44100
BASE_SECONDS = 0.01  # the envelopes are built from windows of this length
LAG_WINDOW_SECONDS = 0.1
LAG_SEARCH_SECONDS = 0.5
LAG_FIT_SECONDS = 10.0  # the start lag is fitted on the first seconds
DRIFT_LIMIT = 0.04  # our time line may run up to 4 % slower or faster than theirs
DRIFT_STEP = 0.0005


def base_windows(path):
    """Per base window and channel: (sum, sum of squares, count)."""
    samples, rate, channels = read_wav(path)
    step = round(rate * BASE_SECONDS) * channels
    out = []
    for start in range(0, len(samples) - step + 1, step):
        window = []
        for c in range(channels):
            part = samples[start + c:start + step:channels]
            window.append((sum(part), sum(map(mul, part, part)), len(part)))
        out.append(window)
    return out


def envelope(base, seconds, about_mean=True):
    """Loudness of consecutive windows of `seconds`."""
    n = max(1, round(seconds / BASE_SECONDS))
    out = []
    for begin in range(0, len(base) - n + 1, n):
        power = 0.0
        for c in range(len(base[begin])):
            s = sum(base[k][c][0] for k in range(begin, begin + n))
            q = sum(base[k][c][1] for k in range(begin, begin + n))
            count = sum(base[k][c][2] for k in range(begin, begin + n))
            mean = s / count if about_mean else 0.0
            power += max(0.0, q / count - mean * mean)
        out.append(math.sqrt(power / len(base[begin])))
    return out


def render(bin_dir, module, longest, folder):
    """Renders with both players; returns the two WAVs and the seconds."""
    ours = os.path.join(folder, "ours.wav")
    text = subprocess.run([os.path.join(bin_dir, "s3mplay"), module, "--wav", ours],
                          check=True, capture_output=True, text=True).stdout
    seconds = float(re.search(r": ([0-9.]+) s at", text).group(1))
    if seconds > longest:
        seconds = longest
        subprocess.run([os.path.join(bin_dir, "s3mplay"), module, "--wav", ours, "--seconds",
                        f"{seconds:.3f}"], check=True, capture_output=True)
    theirs_module = os.path.join(folder, "module.s3m")
    shutil.copy(module, theirs_module)
    subprocess.run(["openmpt123", "--render", "--force", "--quiet", "--no-float", "--samplerate",
                    str(RATE), "--filter", "2", "--end-time", f"{seconds:.3f}", theirs_module],
                   check=True, capture_output=True)
    return ours, theirs_module + ".wav", seconds


def best_lag(ours, theirs, lags):
    """The lag (in base windows) at which our 100 ms envelope follows theirs best."""
    target = envelope(theirs, LAG_WINDOW_SECONDS)
    return max(lags, key=lambda k: correlation(envelope(ours[k:], LAG_WINDOW_SECONDS), target))


def warped(base, lag, drift):
    """Our base windows on their time line: window i of theirs is ours at
    lag + i * (1 + drift)."""
    out = []
    for i in range(len(base)):
        k = lag + round(i * (1 + drift))
        if k >= len(base):
            break
        out.append(base[k])
    return out


def compare(ours_path, theirs_path, window):
    """The envelope correlations on a time line that follows our drift, at
    one lag for the whole song, and of plain RMS at that lag; that lag in
    seconds and the drift."""
    ours, theirs = base_windows(ours_path), base_windows(theirs_path)
    start = round(LAG_FIT_SECONDS / BASE_SECONDS)
    lag = best_lag(ours, theirs[:start], range(0, round(LAG_SEARCH_SECONDS / BASE_SECONDS) + 1))
    one_lag = correlation(envelope(ours[lag:], window), envelope(theirs, window))
    plain = correlation(envelope(ours[lag:], window, False), envelope(theirs, window, False))
    target = envelope(theirs, LAG_WINDOW_SECONDS)
    steps = round(DRIFT_LIMIT / DRIFT_STEP)
    drift = max((i * DRIFT_STEP for i in range(-steps, steps + 1)),
                key=lambda d: correlation(envelope(warped(ours, lag, d), LAG_WINDOW_SECONDS),
                                          target))
    followed = correlation(envelope(warped(ours, lag, drift), window), envelope(theirs, window))
    return followed, one_lag, plain, lag * BASE_SECONDS, drift


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("modules", nargs="+", metavar="MODULE")
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                       "build", "bin"), help="where s3mplay is")
    parser.add_argument("--window", type=float, default=1.0, help="envelope window, seconds")
    parser.add_argument("--longest", type=float, default=180.0, help="seconds rendered at most")
    parser.add_argument("--fail-below", type=float, help="exit 1 when a module is not above this")
    args = parser.parse_args()
    if shutil.which("openmpt123") is None:
        print("envelope_check: openmpt123 is not installed", file=sys.stderr)
        return 2
    print(f"{'module':<30} {'seconds':>7} {'lag s':>5} {'drift':>6} {'r':>6} {'r 1 lag':>7} "
          f"{'plain':>6}")
    failed = []
    for module in args.modules:
        with tempfile.TemporaryDirectory() as folder:
            ours, theirs, seconds = render(args.bin, module, args.longest, folder)
            followed, one_lag, plain, lag, drift = compare(ours, theirs, args.window)
        name = os.path.join(os.path.basename(os.path.dirname(module)), os.path.basename(module))
        print(f"{name:<30} {seconds:7.1f} {lag:5.2f} {drift:6.2%} {followed:6.3f} {one_lag:7.3f} "
              f"{plain:6.3f}", flush=True)
        if args.fail_below is not None and not followed > args.fail_below:
            failed.append(name)
    if failed:
        print(f"envelope_check: not above {args.fail_below}: {' '.join(failed)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
