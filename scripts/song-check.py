#!/usr/bin/env python3
"""Listens to the show's song as a whole: renders it with s3mplay and with
openmpt123, and prints the loudness envelopes' correlation, the spectral
balance (shares of the energy below 120 Hz, 120 Hz..5 kHz, above 5 kHz), the
stereo width (side against mid), the peak and the clipped samples.

Usage: scripts/song-check.py BIN_DIR SONG.s3m [OUT_DIR]
(BIN_DIR holds s3mplay; OUT_DIR keeps the two WAVs, else a temporary folder.)
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench",
                                "replay"))
import compare_openmpt  # noqa: E402  (its envelope measures, shared)


def sox_rms(wav, *effects):
    """RMS amplitude (linear, full scale 1) of the whole file after the effects."""
    out = subprocess.run(["sox", wav, "-n", *effects, "stats"], check=True,
                         capture_output=True, text=True).stderr
    return float(re.search(r"RMS lev dB\s+(-?[0-9.]+|-inf)", out).group(1).replace("-inf", "-200"))


def power(db):
    return 10 ** (db / 10)


def balance(wav):
    mono = ("remix", "1,2")
    total = power(sox_rms(wav, *mono))
    low = power(sox_rms(wav, *mono, "sinc", "-120"))
    high = power(sox_rms(wav, *mono, "sinc", "5000"))
    return low / total, max(0.0, 1 - (low + high) / total), high / total


def width(wav):
    return sox_rms(wav, "remix", "1,2i") - sox_rms(wav, "remix", "1,2")


def peaks(wav):
    samples, _, _ = compare_openmpt.read_wav(wav)
    peak = max(max(samples), -min(samples))
    clipped = sum(1 for x in samples if x >= 32767 or x <= -32768)
    return peak / 32768, clipped


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    bin_dir, song = sys.argv[1], sys.argv[2]
    keep = sys.argv[3] if len(sys.argv) > 3 else None
    with tempfile.TemporaryDirectory() as scratch:
        folder = keep or scratch
        os.makedirs(folder, exist_ok=True)
        seconds = compare_openmpt.song_seconds(bin_dir, song, folder)
        ours, theirs, _, _ = compare_openmpt.render(bin_dir, song, seconds, folder)
        corrs, lag = compare_openmpt.envelope_correlations(ours, theirs)
        print(f"song: {seconds:.1f} s")
        print(f"loudness envelopes, s3mplay against openmpt123: {corrs[0]:.3f} (0.25 s windows), "
              f"{corrs[1]:.3f} (1 s), {corrs[2]:.3f} (20 s segments); lag {lag * 50} ms")
        for name, wav in (("s3mplay", ours), ("openmpt123", theirs)):
            low, mid, high = balance(wav)
            peak, clipped = peaks(wav)
            print(f"{name:>10}: energy below 120 Hz {low:5.1%}, 120 Hz..5 kHz {mid:5.1%}, "
                  f"above 5 kHz {high:5.1%}; side {width(wav):6.1f} dB against mid; "
                  f"peak {peak:.3f} of full scale, {clipped} samples clipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
