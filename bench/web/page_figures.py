"""The web page's cost beside the native show's, in Debian's Chromium as the
page tests run it:

  - a test run, ?hashes=N in headless Chromium, against native `demo --hashes`
    of the same frames: wall time of each, ROUNDS rounds interleaved, medians
    and their ratio (the page's figure is the worker's run, from the call into
    the show to its end, as the page's status line tells it); the page's lines
    are compared with the native ones;
  - the page playing in a Chromium window under Xvfb with a fake sound device:
    the processor time (utime + stime from /proc) of all of Chromium's
    processes over SECONDS of play, from 5 s after the start button, as a
    share of one core, with the processes and the busiest threads that made it.

    python3 bench/web/page_figures.py [--site DIR] [--native DIR] [--rounds N]
        [--hashes N] [--seconds S] [--no-hashes] [--no-play]

Defaults: build-web/site, build, 3 rounds, 23873 frames, 30 s.
"""

import argparse
import collections
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "host", "web"))
import browser  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def native_run(native, frames, out):
    seconds = frames / 70.086 + 2
    started = time.monotonic()
    subprocess.run([os.path.join(native, "bin", "demo"), "--data", os.path.join(native, "data"),
                    "--hashes", out, "--seconds", f"{seconds:.0f}"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - started
    with open(out) as f:
        return wall, f.read().splitlines()[:frames]


def page_run(b, url, frames):
    b.open(f"{url}?hashes={frames}")
    b.wait_for("return ['done', 'error'].includes(document.title)", 600)
    title = b.run("return document.title")
    if title != "done":
        raise RuntimeError(b.run("return document.getElementById('status').textContent"))
    run = b.run("return window.showRun")
    lines = b.run("return document.getElementById('hashes').textContent").splitlines()
    return run["runMs"] / 1000, run["pageMs"] / 1000, lines


def hash_figures(site, native, rounds, frames):
    natives, pages, loads = [], [], []
    with browser.serve(site) as url, browser.Browser(headless=True) as b, \
            tempfile.TemporaryDirectory(prefix="page-figures-") as folder:
        out = os.path.join(folder, "hashes.txt")
        for k in range(rounds):
            wall, expected = native_run(native, frames, out)
            run, load, lines = page_run(b, url, frames)
            if lines != expected:
                raise RuntimeError("the page's hash lines differ from the native ones")
            natives.append(wall)
            pages.append(run)
            loads.append(load)
            print(f"round {k + 1}: native {wall:.2f} s, page {run:.2f} s "
                  f"(with loading {load:.2f} s)", flush=True)
    n, p = statistics.median(natives), statistics.median(pages)
    print(f"?hashes={frames}: native demo --hashes {n:.2f} s, page {p:.2f} s "
          f"(with loading {statistics.median(loads):.2f} s): {p / n:.2f}x native, "
          f"{len(expected)} lines identical")


def descendants(root):
    children = collections.defaultdict(list)
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children[ppid].append(int(name))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children[pid])
    return found


def stat_ticks(path):
    with open(path) as f:
        text = f.read()
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text.rsplit(")", 1)[1].split()
    return comm, int(fields[11]) + int(fields[12])


def kind(pid):
    """Chromium's kind of process: its --type, or what its switches say (a
    child process may rewrite its command line into one string)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            line = f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "?"
    for switch, name in [("--type=", None), ("--renderer-client-id=", "renderer"),
                         ("--gpu-preferences=", "gpu-process")]:
        if switch in line:
            return name or line.split(switch, 1)[1].split()[0]
    words = line.split()
    if "--field-trial-handle=" in line:
        return "utility"
    return os.path.basename(words[0]) if words else "?"


def snapshot(root):
    """Ticks per process (all its threads, gone ones too) and per live thread."""
    processes, threads = {}, {}
    for pid in descendants(root):
        try:
            processes[pid] = (kind(pid), stat_ticks(f"/proc/{pid}/stat")[1])
            for tid in os.listdir(f"/proc/{pid}/task"):
                comm, ticks = stat_ticks(f"/proc/{pid}/task/{tid}/stat")
                threads[(pid, int(tid))] = (comm, ticks)
        except OSError:
            pass
    return processes, threads


def play_figures(site, seconds):
    with browser.x_display() as display, browser.serve(site) as url, \
            browser.Browser(headless=False, display=display, size=(800, 600)) as b:
        b.open(url + "?time=12:34:56.78")
        b.wait_for("return !document.getElementById('start').disabled", 60)
        b.click("#start")
        b.wait_for("return window.showPage.playing && window.showPage.shownIndex >= 0", 60)
        time.sleep(5)
        root = b._driver.pid
        before = snapshot(root)
        first = b.run("return window.showPage.shownIndex")
        started = time.monotonic()
        time.sleep(seconds)
        after = snapshot(root)
        span = time.monotonic() - started
        state = b.run("return window.showPage")
    shown = state["shownIndex"] - first
    if state["silent"]:
        print("note: the sound device did not run; the page played on its timer")
    per_kind = collections.Counter()
    for pid, (k, ticks) in after[0].items():
        per_kind[k] += ticks - before[0].get(pid, (k, 0))[1]
    total = sum(per_kind.values())
    print(f"playing: Chromium {100 * total / TICKS / span:.1f} % of a core over {span:.1f} s "
          f"({shown} frames shown, {shown / span:.1f} a second)")
    for k, ticks in per_kind.most_common():
        if ticks:
            print(f"  {100 * ticks / TICKS / span:5.1f} %  {k}")
    per_thread = collections.Counter()
    for key, (comm, ticks) in after[1].items():
        per_thread[f"{comm} ({after[0][key[0]][0]})"] += ticks - before[1].get(key, (comm, 0))[1]
    print("  busiest threads:")
    for name, ticks in per_thread.most_common(8):
        if ticks:
            print(f"  {100 * ticks / TICKS / span:5.1f} %  {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--hashes", type=int, default=23873)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--no-hashes", action="store_true")
    parser.add_argument("--no-play", action="store_true")
    options = parser.parse_args()
    for folder, what in [(options.site, "show.wasm"), (options.native, "bin/demo")]:
        if not os.path.exists(os.path.join(folder, what)):
            parser.error(f"{os.path.join(folder, what)}: not there (build it first)")
    if options.rounds < 1 or options.hashes < 1 or options.seconds <= 0:
        parser.error("--rounds, --hashes and --seconds must be positive")
    if not options.no_hashes:
        hash_figures(options.site, options.native, options.rounds, options.hashes)
    if not options.no_play:
        play_figures(options.site, options.seconds)


if __name__ == "__main__":
    main()
