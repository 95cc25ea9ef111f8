#!/usr/bin/env python3
"""Compares the sound of `s3mplay --wav` with openmpt123's render of the same songs.

  bench/compare-sound.py [--bin DIR] [--listen] [--positions] [--check] MODULE|FOLDER...

A folder stands for every .s3m below it. For each module s3mplay renders the
song until it wraps or jumps back, openmpt123 its first subsong (the one the
replay plays: openmpt123's default plays every subsong one after another, past
the song's end mark), both at 44,100 Hz and at most --longest seconds; the
figures are taken over the part both played. One row per module:

  seconds   how long s3mplay's song lasts, and openmpt123's first subsong
  DC        the lasting offset: per channel, the mean of |mean of each 1 s
            window|, in sample units (full scale 32,768), the larger
            channel's, for each player
  r         the correlation of the two 1 s RMS loudness envelopes, both
            renders first through the same first-order 2 Hz high-pass (so
            DC counts for neither), with our start lag and tempo drift
            fitted (the replay rounds some tempos: tempo 133 plays 53 ticks a
            second, not 53.2)
  lag, drift  the fitted start lag and drift (ours slower when positive)
  flat      openmpt123's envelope hardly varies (its standard deviation under
            a tenth of its mean): r says little there, such songs are listed apart

--listen adds, per module and player, the spectral balance (shares of the
energy below 120 Hz, 120 Hz to 5 kHz, above 5 kHz), the stereo width (side
against mid, dB), the peak (of full scale) and the clipped samples.
--positions adds where the two players' order positions part: the first
order entry that differs, or where one goes on after the other's end; for the
same sequence, how far apart the entries start and the entry whose length
differs most (s3m-trace against openmpt123's position display).

--check exits 1 when a module's DC is not under --dc-limit or a module that is
not flat has r not above --min-r. Needs openmpt123 and numpy
(scripts/install-deps.sh compare).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

try:
    import numpy as np
except ImportError:
    print("compare-sound.py: numpy is missing (scripts/install-deps.sh compare)", file=sys.stderr)
    sys.exit(2)

RATE = 44100
HIGH_PASS_HZ = 2.0
BASE_SECONDS = 0.01  # envelopes are built from windows of this length
FIT_WINDOW_SECONDS = 0.1  # lag and drift are fitted on envelopes of this window
LAG_SEARCH_SECONDS = 0.5
LAG_FIT_SECONDS = 10.0
DRIFT_LIMIT = 0.04
DRIFT_STEP = 0.0005
FLAT_SPREAD = 0.1
FULL_SCALE = 32768


def read_wav(path):
    """Samples as float64, one column per channel, and the rate."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: not 16-bit")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return data.reshape(-1, w.getnchannels()).astype(np.float64), w.getframerate()


def high_pass(samples, rate):
    """First-order RC high-pass, y[n] = a (y[n-1] + x[n] - x[n-1]), a = RC / (RC + T),
    solved a second at a time: within a block y[i] = a^i (a y_before + sum_j<=i a^-j u[j])
    with u[j] = a (x[j] - x[j-1])."""
    rc = 1.0 / (2 * np.pi * HIGH_PASS_HZ)
    a = rc / (rc + 1.0 / rate)
    block = rate
    frames, channels = samples.shape
    padded = np.zeros((-(-frames // block) * block, channels))
    padded[:frames] = samples
    u = a * np.diff(padded, axis=0, prepend=padded[:1])
    u = u.reshape(-1, block, channels)
    up = a ** np.arange(block)
    sums = np.cumsum(u / up[None, :, None], axis=1)
    out = np.empty_like(u)
    before = np.zeros(channels)
    for b in range(u.shape[0]):
        out[b] = up[:, None] * (a * before + sums[b])
        before = out[b, -1]
    return out.reshape(-1, channels)[:frames]


def lasting_dc(samples, rate):
    """Per channel, the mean of |mean of each whole 1 s window|; the larger channel's."""
    whole = len(samples) // rate * rate
    if whole == 0:
        return 0.0
    means = samples[:whole].reshape(-1, rate, samples.shape[1]).mean(axis=1)
    return float(np.abs(means).mean(axis=0).max())


def base_power(samples, rate):
    """Mean square over both channels of every base window."""
    step = round(rate * BASE_SECONDS)
    n = len(samples) // step
    return (samples[:n * step] ** 2).reshape(n, step * samples.shape[1]).mean(axis=1)


def envelope(power, seconds):
    n = max(1, round(seconds / BASE_SECONDS))
    count = len(power) // n
    return np.sqrt(power[:count * n].reshape(count, n).mean(axis=1))


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n] - a[:n].mean(), b[:n] - b[:n].mean()
    scale = np.sqrt((a * a).sum() * (b * b).sum())
    return float((a * b).sum() / scale) if scale > 0 else 0.0


def warped(power, lag, drift, length):
    """Our base windows on their time line: their window i is ours at lag + i (1 + drift)."""
    index = lag + np.round(np.arange(length) * (1 + drift)).astype(int)
    return power[index[index < len(power)]]


def compare_envelopes(ours, theirs):
    """r, the lag in seconds, the drift and whether their envelope is flat."""
    fit = LAG_FIT_SECONDS / BASE_SECONDS
    target = envelope(theirs[:round(fit)], FIT_WINDOW_SECONDS)
    lags = range(0, round(LAG_SEARCH_SECONDS / BASE_SECONDS) + 1)
    lag = max(lags, key=lambda k: correlation(envelope(ours[k:], FIT_WINDOW_SECONDS), target))
    target = envelope(theirs, FIT_WINDOW_SECONDS)
    steps = round(DRIFT_LIMIT / DRIFT_STEP)
    drift = max((i * DRIFT_STEP for i in range(-steps, steps + 1)),
                key=lambda d: correlation(
                    envelope(warped(ours, lag, d, len(theirs)), FIT_WINDOW_SECONDS), target))
    theirs_1s = envelope(theirs, 1.0)
    r = correlation(envelope(warped(ours, lag, drift, len(theirs)), 1.0), theirs_1s)
    flat = theirs_1s.std() < FLAT_SPREAD * theirs_1s.mean()
    return r, lag * BASE_SECONDS, drift, bool(flat)


def listen(samples, rate):
    """Energy shares below 120 Hz, 120 Hz..5 kHz, above 5 kHz; side against mid in dB;
    the peak of full scale; the clipped samples."""
    mono = samples.sum(axis=1)
    spectrum = np.abs(np.fft.rfft(mono)) ** 2
    frequency = np.fft.rfftfreq(len(mono), 1.0 / rate)
    total = spectrum.sum() or 1.0
    low = spectrum[frequency < 120].sum() / total
    high = spectrum[frequency > 5000].sum() / total
    side = np.sqrt(np.mean((samples[:, 0] - samples[:, 1]) ** 2))
    mid = np.sqrt(np.mean(mono ** 2))
    width = 20 * np.log10(side / mid) if side > 0 and mid > 0 else float("-inf")
    peak = np.abs(samples).max() / FULL_SCALE if len(samples) else 0.0
    clipped = int(((samples >= 32767) | (samples <= -32768)).sum())
    return low, 1 - low - high, high, width, peak, clipped


def order_starts_ours(bin_dir, module):
    """(seconds, order) at which each order entry starts, from s3m-trace."""
    text = subprocess.run([os.path.join(bin_dir, "s3m-trace"), module], check=True,
                          capture_output=True, text=True).stdout
    starts, last = [], None
    for line in text.splitlines()[1:]:
        fields = line.split(",")
        order = int(fields[2])
        if order != last:
            # the row was read at the tick, five interrupts before the line
            starts.append(((int(fields[1]) - 5) / 1250.0, order))
            last = order
    return starts


def order_starts_theirs(module, longest):
    """(seconds, order) at which each order entry starts in openmpt123's position
    display (every 10 ms), its raw order numbers turned into the replay's (the
    loader drops the 254 marks and stops at the first 255)."""
    data = open(module, "rb").read()
    count = data[0x20] | data[0x21] << 8
    compact, kept = {}, 0
    for index, value in enumerate(data[0x60:0x60 + count]):
        if value == 255:
            break
        if value != 254:
            compact[index] = kept
            kept += 1
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "module.s3m")
        shutil.copy(module, copy)
        command = (f"openmpt123 --batch --progress --update 10 --subsong 0 --end-time "
                   f"{longest:.1f} --force -o {folder}/out.wav {copy}")
        # openmpt123 shows its position only on a terminal
        text = subprocess.run(["script", "-qc", command, "/dev/null"], capture_output=True,
                              timeout=900).stdout.decode("latin-1").replace("\r", "\n")
    starts, last = [], None
    for order, minutes, secs, total_minutes, total_secs in re.findall(
            r"Ord:+(\d+).*?\n.*?Position\.+: (\d+):([0-9.]+) / (\d+):([0-9.]+)", text, re.S):
        at = int(minutes) * 60 + float(secs)
        # at the song's end it shows where the song would go on
        if at >= int(total_minutes) * 60 + float(total_secs) - 0.02:
            break
        order = compact.get(int(order), -1)
        if order != last:
            starts.append((at, order))
            last = order
    return starts


def positions(bin_dir, module, longest):
    """Where the two players' order sequences part, in words."""
    ours, theirs = order_starts_ours(bin_dir, module), order_starts_theirs(module, longest)
    for i, (theirs_at, order) in enumerate(theirs):
        if i >= len(ours):
            return f"openmpt123 goes on to order {order} at {theirs_at:.1f} s, after our end"
        ours_at, our_order = ours[i]
        if our_order != order:
            return (f"order entry {i}: ours {our_order} at {ours_at:.1f} s, "
                    f"openmpt123's {order} at {theirs_at:.1f} s")
    if len(ours) > len(theirs):
        return f"ours goes on to order {ours[len(theirs)][1]} after openmpt123's end"
    if len(ours) < 3:
        return f"the same {len(ours)} order entries"
    gaps = [a[0] - b[0] for a, b in zip(ours, theirs)]
    timing = max(abs(g) for g in gaps)
    # the first entry's length holds our start delay (row 0 is read `speed` ticks in)
    step, entry = max((abs(gaps[i + 1] - gaps[i]), i) for i in range(1, len(gaps) - 1))
    return (f"the same {len(ours)} order entries, starts up to {timing:.2f} s apart; "
            f"entry {entry} (order {ours[entry][1]}) differs most: "
            f"{ours[entry + 1][0] - ours[entry][0]:.2f} s in ours, "
            f"{theirs[entry + 1][0] - theirs[entry][0]:.2f} s in openmpt123's")


def render(bin_dir, module, longest, folder):
    ours = os.path.join(folder, "ours.wav")
    s3mplay = [os.path.join(bin_dir, "s3mplay"), module, "--wav", ours]
    text = subprocess.run(s3mplay, check=True, capture_output=True, text=True).stdout
    seconds = float(re.search(r": ([0-9.]+) s at", text).group(1))
    if seconds > longest:
        seconds = longest
        subprocess.run(s3mplay + ["--seconds", f"{seconds:.3f}"], check=True, capture_output=True)
    copy = os.path.join(folder, "module.s3m")
    shutil.copy(module, copy)
    subprocess.run(["openmpt123", "--render", "--force", "--quiet", "--no-float", "--samplerate",
                    str(RATE), "--filter", "2", "--subsong", "0", "--end-time", f"{longest:.3f}",
                    copy], check=True, capture_output=True)
    return ours, copy + ".wav", seconds


def measure(args, module):
    with tempfile.TemporaryDirectory() as folder:
        ours_path, theirs_path, seconds = render(args.bin, module, args.longest, folder)
        ours, our_rate = read_wav(ours_path)
        theirs, their_rate = read_wav(theirs_path)
    if our_rate != their_rate:
        raise ValueError(f"{module}: s3mplay wrote {our_rate} Hz, openmpt123 {their_rate} Hz")
    their_seconds = len(theirs) / their_rate
    # both are measured over the part both played
    theirs = theirs[:len(ours)]
    row = {"seconds": seconds, "their_seconds": their_seconds,
           "dc": lasting_dc(ours, our_rate), "their_dc": lasting_dc(theirs, their_rate)}
    row["r"], row["lag"], row["drift"], row["flat"] = compare_envelopes(
        base_power(high_pass(ours, our_rate), our_rate),
        base_power(high_pass(theirs, their_rate), their_rate))
    if args.listen:
        row["listen"] = (listen(ours, our_rate), listen(theirs, their_rate))
    if args.positions:
        row["positions"] = positions(args.bin, module, args.longest)
    return row


def modules_of(paths):
    out = []
    for path in paths:
        if os.path.isdir(path):
            out += sorted(os.path.join(d, f) for d, _, files in os.walk(path) for f in files
                          if f.lower().endswith(".s3m"))
        else:
            out.append(path)
    return out


def name_of(module):
    return os.path.join(os.path.basename(os.path.dirname(os.path.abspath(module))),
                        os.path.basename(module))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.splitlines()[2:]))
    parser.add_argument("modules", nargs="+", metavar="MODULE|FOLDER")
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "..", "build", "bin"),
                        help="where s3mplay and s3m-trace are (default: build/bin)")
    parser.add_argument("--longest", type=float, default=600.0, help="seconds rendered at most")
    parser.add_argument("--listen", action="store_true", help="spectral balance, width, peak")
    parser.add_argument("--positions", action="store_true", help="where the order sequences part")
    parser.add_argument("--check", action="store_true", help="exit 1 when a module misses")
    parser.add_argument("--dc-limit", type=float, default=327.0, help="DC under this (327: 1 %%)")
    parser.add_argument("--min-r", type=float, default=0.85, help="r above this")
    parser.add_argument("--jobs", type=int, default=4, help="modules measured at once")
    args = parser.parse_args()
    if shutil.which("openmpt123") is None:
        print("compare-sound.py: openmpt123 is not installed (scripts/install-deps.sh compare)",
              file=sys.stderr)
        return 2
    if not os.access(os.path.join(args.bin, "s3mplay"), os.X_OK):
        print(f"compare-sound.py: no s3mplay in {args.bin} (see --bin)", file=sys.stderr)
        return 2
    modules = modules_of(args.modules)
    if not modules:
        print("compare-sound.py: no .s3m module given", file=sys.stderr)
        return 2
    print("| module | seconds ours | openmpt | DC ours | openmpt | r | lag s | drift | flat |")
    print("|---|---|---|---|---|---|---|---|---|")
    missed, flat, notes = [], [], []
    with ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for module, row in zip(modules, pool.map(lambda m: measure(args, m), modules)):
            name = name_of(module)
            print(f"| {name} | {row['seconds']:.1f} | {row['their_seconds']:.1f} | "
                  f"{row['dc']:.1f} | {row['their_dc']:.1f} | {row['r']:.3f} | {row['lag']:.2f} | "
                  f"{row['drift']:+.2%} | {'flat' if row['flat'] else ''} |", flush=True)
            if row["flat"]:
                flat.append(f"{name} ({row['r']:.3f})")
            if not row["dc"] < args.dc_limit or not (row["flat"] or row["r"] > args.min_r):
                missed.append(name)
            for player, figures in zip(("s3mplay", "openmpt123"), row.get("listen", ())):
                low, mid, high, width, peak, clipped = figures
                notes.append(f"{name} {player}: below 120 Hz {low:.1%}, 120 Hz..5 kHz {mid:.1%}, "
                             f"above 5 kHz {high:.1%}; side {width:.1f} dB against mid; "
                             f"peak {peak:.3f}; {clipped} samples clipped")
            if "positions" in row:
                notes.append(f"{name} positions: {row['positions']}")
    print(f"\nflat (r says little): {', '.join(flat) if flat else 'none'}")
    print(f"missed (DC not under {args.dc_limit:.0f}, or r not above {args.min_r} where not flat): "
          f"{', '.join(missed) if missed else 'none'}")
    if notes:
        print()
        print("\n".join(notes))
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
