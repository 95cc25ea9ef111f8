"""The web page in Debian's Chromium, against the native build of the same
source and data: its test runs line for line with `demo --hashes`, the frame it
draws pixel for pixel with `demo --frames`, and the show playing in a window
(under Xvfb) with sound.

    SHOW_SITE=build-web/site SHOW_NATIVE=build python3 page_test.py [-v] [TestCase]
"""

import functools
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

SITE = os.environ.get("SHOW_SITE", "build-web/site")
NATIVE = os.environ.get("SHOW_NATIVE", "build")
DEMO = os.path.join(NATIVE, "bin", "demo")
DATA = os.path.join(NATIVE, "data")
FAREWELL = "Kiitos katsomisesta - thanks for watching."
SCREEN_BYTES = 64000
ESC = "\ue00c"
PAGE_DOWN = "\ue00f"
# Where the tests leave the screenshots they take, to be looked at.
SHOTS = os.environ.get("SHOW_PAGE_SHOTS", os.path.join(tempfile.gettempdir(), "show-page-shots"))


def keep_shot(name, png):
    os.makedirs(SHOTS, exist_ok=True)
    with open(os.path.join(SHOTS, name), "wb") as f:
        f.write(png)


def native(*options):
    """Runs the native demo in emulated time; returns what it wrote to its
    --hashes file, or the folder given to --frames."""
    with tempfile.TemporaryDirectory(prefix="show-native-") as folder:
        hashes = os.path.join(folder, "hashes.txt")
        subprocess.run([DEMO, "--data", DATA, "--hashes", hashes, *options], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(hashes) as f:
            return f.read().splitlines()


@functools.lru_cache(maxsize=None)
def native_hashes(seconds):
    return native("--seconds", str(seconds))


def native_frame_rgb(index):
    """Frame `index` of the native run as 320 x 200 RGB bytes, from its PNG."""
    with tempfile.TemporaryDirectory(prefix="show-native-") as folder:
        seconds = index / 70 + 2
        native("--seconds", str(seconds), "--frames", folder, "--every", str(index))
        return read_png(os.path.join(folder, f"frame-{index:06d}.png"))[2]


def read_png(path_or_bytes):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG."""
    data = path_or_bytes
    if isinstance(path_or_bytes, str):
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "only 8-bit RGB or RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if step == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def dac_rgb(frame):
    """The frame's pixels through its DAC, as the native host turns them into RGB."""
    levels = bytes(((v & 63) << 2) | ((v & 63) >> 4) for v in frame[SCREEN_BYTES:])
    return b"".join(levels[3 * p:3 * p + 3] for p in frame[:SCREEN_BYTES])


# Base64 of the canvas `id`'s RGB bytes (alpha dropped), or of a byte array.
CANVAS_RGB = """
  const c = document.getElementById(arguments[0]);
  const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < rgba.length; i += 4) s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
  return btoa(s);
"""
SHOWN_FRAME = """
  const f = window.showPage.frame;
  let s = '';
  for (let i = 0; i < f.bytes.length; ++i) s += String.fromCharCode(f.bytes[i]);
  const c = document.getElementById('frame');
  const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let p = '';
  for (let i = 0; i < rgba.length; i += 4) p += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
  return [f.index, btoa(s), btoa(p)];
"""


def start_browser(server, url, **options):
    """A browser that has loaded the page once; when it cannot start or reach
    the server, the server is stopped and the error names the cause, at once
    (setUpClass failing runs no tearDownClass)."""
    try:
        started = browser.Browser(**options)
        try:
            started.check_reaches(url)
        except BaseException:
            started.close()
            raise
        return started
    except BaseException:
        server.__exit__(None, None, None)
        raise


def b64(text):
    import base64
    return base64.b64decode(text)


class PageTestRuns(unittest.TestCase):
    """?hashes=N and ?frames=K in headless Chromium."""

    @classmethod
    def setUpClass(cls):
        cls._server = browser.serve(SITE)
        cls.url = cls._server.__enter__()
        cls.browser = start_browser(cls._server, cls.url, headless=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls._server.__exit__(None, None, None)

    def run_page(self, query, timeout=240):
        self.browser.open(self.url + query)
        self.browser.wait_for("return ['done', 'error'].includes(document.title)", timeout)
        title = self.browser.run("return document.title")
        status = self.browser.run("return document.getElementById('status').textContent")
        hashes = self.browser.run("return document.getElementById('hashes').textContent")
        return title, status, hashes.splitlines()

    def test_hash_lines_are_the_native_ones(self):
        # The whole show, and lines asked for past its end: exactly its frames.
        expected = native()
        title, status, lines = self.run_page(f"?hashes={len(expected) + 500}")
        self.assertEqual(title, "done", status)
        self.assertGreater(len(expected), 20000)
        self.assertEqual(lines, expected)

    def test_hashes_and_frames_together_give_the_lines_asked_for(self):
        title, status, lines = self.run_page("?hashes=5&frames=2")
        self.assertEqual(title, "done", status)
        self.assertEqual(lines, native_hashes(31)[:5])

    def test_esc_presses_and_time_of_day_as_natively(self):
        # 30 s of show hold some 2000 frames in graphics mode, however the data
        # place the start-up; the page runs the first 1900 of them.
        title, status, lines = self.run_page("?hashes=1900&time=01:02:03.04&esc=5,12")
        self.assertEqual(title, "done", status)
        expected = native("--time", "01:02:03.04", "--seconds", "30", "--press-esc-at", "5",
                          "--press-esc-at", "12")
        self.assertGreaterEqual(len(expected), 1900)
        self.assertEqual(lines, expected[:1900])

    def test_the_frame_asked_for_is_drawn_as_natively(self):
        title, status, lines = self.run_page("?frames=1000")
        self.assertEqual(title, "done", status)
        self.assertEqual(len(lines), 1001)
        drawn = b64(self.browser.run(CANVAS_RGB, "frame"))
        self.assertEqual(drawn, native_frame_rgb(1000))

    def test_bad_parameters_are_refused_in_one_line(self):
        for query, words in [("?hashes=x", "hashes"), ("?hashes=0", "hashes"),
                             ("?frames=-1", "frames"), ("?hashes=5&time=25:00:00", "time"),
                             ("?hashes=5&esc=1,x", "esc"), ("?hashes=5&esc=inf", "esc"),
                             ("?hashes=5&esc=1e308", "esc")]:
            title, status, lines = self.run_page(query, timeout=60)
            self.assertEqual(title, "error", query)
            self.assertIn(words, status, query)
            self.assertEqual(lines, [], query)


class PagePlay(unittest.TestCase):
    """The show playing in a Chromium window under Xvfb, with a fake sound device."""

    @classmethod
    def setUpClass(cls):
        cls._display = browser.x_display()
        cls.display = cls._display.__enter__()
        cls._server = browser.serve(SITE)
        cls.url = cls._server.__enter__()
        try:
            cls.browser = start_browser(cls._server, cls.url, headless=False, display=cls.display,
                                        size=(800, 600))
        except BaseException:
            cls._display.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls._server.__exit__(None, None, None)
        cls._display.__exit__(None, None, None)

    def start(self):
        # The time of day the native run starts with, so the frames are the same.
        self.browser.open(self.url + "?time=12:34:56.78")
        self.browser.wait_for("return !document.getElementById('start').disabled", 60)
        self.browser.click("#start")

    def test_the_start_card_warns_and_offers_the_gentler_picture(self):
        self.browser.open(self.url)
        self.browser.wait_for("return !document.getElementById('start').disabled", 60)
        keep_shot("start-card.png", self.browser.screenshot())
        card = self.browser.run("""
            const notice = document.getElementById('notice');
            const picture = document.getElementById('title-picture');
            return [document.title, notice.textContent, notice.offsetHeight > 0,
                    !!document.getElementById('reduce'), picture.naturalWidth,
                    document.getElementById('loading').textContent];""")
        title, notice, shown, switch, picture_width, loading = card
        self.assertEqual(title, "Vorlek")
        self.assertIn("Photosensitivity warning", notice)
        self.assertTrue(shown and switch)
        self.assertGreater(picture_width, 0, "the title picture did not load")
        self.assertEqual(loading, "Ready.")
        self.assertTrue(self.browser.run(
            "return fetch('favicon.png').then((r) => r.ok && r.headers.get('content-type'))"))
        # The switch is remembered from one visit to the next.
        self.browser.click("#reduce")
        self.browser.open(self.url)
        self.assertTrue(self.browser.run("return document.getElementById('reduce').checked"))
        self.browser.click("#reduce")

    def test_a_jump_to_step_13_lands_on_the_uninterrupted_frame(self):
        self.start()
        self.browser.wait_for("return window.showPage.shownIndex >= 10", 60)
        self.browser.run("document.querySelectorAll('#steps button')[12].click()")
        self.browser.wait_for("return window.showPage.jumping", 10)
        keep_shot("jumping.png", self.browser.screenshot())
        # Until a frame of the jump is on show: the step can be known a moment
        # before the page has replaced the frame shown before the jump.
        self.browser.wait_for(
            "return !window.showPage.jumping && window.showPage.step === 13 && "
            "window.showPage.shownIndex > 10000", 120)
        index, frame, canvas = self.browser.run(SHOWN_FRAME)
        keep_shot("step-13.png", self.browser.screenshot())
        expected = native_hashes(230)
        self.assertGreater(index, 10000, "not in the second half of the show")
        self.assertEqual(f"{fnv1a64(b64(frame)):016x}", expected[index].split()[3])
        # Page Down goes on to step 14 the same way.
        self.browser.press(PAGE_DOWN)
        self.browser.wait_for("return !window.showPage.jumping && window.showPage.step === 14", 120)

    def test_p_pauses_the_frames_and_the_sound_clock(self):
        self.start()
        self.browser.wait_for("return window.showPage.shownIndex >= 70", 60)
        self.browser.press("p")
        time.sleep(0.5)
        clocks = "return [window.showPage.shownIndex, window.showPage.soundFrames]"
        paused = self.browser.run(clocks)
        keep_shot("paused.png", self.browser.screenshot())
        time.sleep(1.5)
        self.assertEqual(self.browser.run(clocks), paused)
        self.assertTrue(self.browser.run("return window.showPage.paused"))
        self.browser.press("p")
        time.sleep(1)
        frame, sound = self.browser.run(clocks)
        self.assertGreater(frame, paused[0])
        self.assertGreater(sound, paused[1])

    def test_plays_the_native_frames_with_sound(self):
        self.start()
        colours, lit = {}, {}
        # Three moments in three scenes: the mirror warp, the waves, the spots.
        for moment in (400, 900, 1400):
            with self.subTest(moment=moment):
                self.browser.wait_for(f"return window.showPage.shownIndex >= {moment}", 60)
                index, frame, canvas = self.browser.run(SHOWN_FRAME)
                frame, canvas = b64(frame), b64(canvas)
                # The frame on screen is the native run's frame of that index, drawn as natively.
                expected = native_hashes(25)[index].split()
                self.assertEqual(f"{fnv1a64(frame):016x}", expected[3])
                self.assertEqual(canvas, dac_rgb(frame))
                # And the window shows it: a picture, not a blank canvas.
                width, height, shot = read_png(self.browser.screenshot())
                colours[moment] = {shot[i:i + 3] for i in range(0, len(shot), 3 * 7)}
                lit[moment] = sum(1 for i in range(0, len(shot), 3 * 7)
                                  if shot[i:i + 3] != b"\0\0\0")
                self.assertGreater(lit[moment], 0)
        state = self.browser.run("return window.showPage")
        self.assertFalse(state["silent"], "the sound device did not run")
        self.assertGreater(state["soundPeak"], 0.01, "the show played silence")
        # The title picture fills the screen in many colours.
        self.assertGreater(len(colours[400]), 16)
        self.assertGreater(lit[400], len(shot) // 21 // 10)

    def test_without_a_sound_device_it_plays_silent_on_the_timer(self):
        with browser.Browser(headless=False, display=self.display, size=(640, 480)) as b:
            b.on_new_page("delete window.AudioContext;")
            b.open(self.url + "?time=12:34:56.78")
            b.click("#start")
            b.wait_for("return window.showPage.shownIndex >= 70", 60)
            start = time.monotonic()
            first = b.run("return window.showPage.shownSeconds")
            time.sleep(2)
            moved = b.run("return window.showPage.shownSeconds") - first
            state = b.run("return window.showPage")
            self.assertTrue(state["silent"])
            # Paced by the timer: on, and not at the speed of a test run.
            self.assertGreater(moved, 0.5)
            self.assertLess(moved, 2 * (time.monotonic() - start))

    def test_a_missing_program_is_said_before_any_click(self):
        with tempfile.TemporaryDirectory(prefix="show-site-") as folder:
            for name in os.listdir(SITE):
                if name != "show.wasm":
                    os.symlink(os.path.abspath(os.path.join(SITE, name)), os.path.join(folder, name))
            with browser.serve(folder) as url:
                self.browser.open(url)
                line = self.browser.wait_for(
                    "const l = document.getElementById('loading');"
                    "return l.classList.contains('failed') && l.textContent", 60)
                keep_shot("no-program.png", self.browser.screenshot())
                self.assertIn("show.wasm", line)
                self.assertIn("404", line)
                self.assertTrue(self.browser.run("return document.getElementById('start').hidden"))

    def test_esc_held_runs_through_to_the_farewell(self):
        self.start()
        self.browser.wait_for("return window.showPage.shownIndex >= 10", 60)
        self.browser.key_down(ESC)
        self.browser.wait_for("return window.showPage.ended", 60)
        state = self.browser.run("return window.showPage")
        self.assertEqual(state["farewell"], FAREWELL)
        self.assertTrue(self.browser.run("return !document.getElementById('text').hidden"))
        keep_shot("farewell.png", self.browser.screenshot())
        # The end offers the show again, from its start.
        self.browser.click("#again")
        self.browser.wait_for("return !window.showPage.ended && window.showPage.shownIndex >= 0 "
                              "&& window.showPage.shownIndex < 200", 60)


if __name__ == "__main__":
    unittest.main()
