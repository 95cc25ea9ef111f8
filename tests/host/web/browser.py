"""Debian's Chromium driven through chromedriver (WebDriver over HTTP), the
page's folder served on the loopback, and an X server for a visible window:
all from Python's standard library, all stopped again at the end."""

import base64
import contextlib
import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request


# How long Chromium may take to start, or to load a first page from the
# loopback, before the tests give up on the browser and say why.
START_SECONDS = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".json": "application/json",
    }

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(folder):
    """The folder on http://127.0.0.1:PORT/, as any static server would serve it."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        # shutdown() waits for the serving thread to acknowledge; at the
        # interpreter's exit that daemon thread is gone already.
        if thread.is_alive():
            server.shutdown()
        server.server_close()


@contextlib.contextmanager
def x_display():
    """A virtual X display for a visible browser window; yields its DISPLAY."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        raise RuntimeError("Xvfb is not installed")
    for number in range(91, 120):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            break
    else:
        raise RuntimeError("no free X display number")
    process = subprocess.Popen([xvfb, f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        yield f":{number}"
    finally:
        process.terminate()
        process.wait(timeout=10)


class Browser:
    """One Chromium session. headless=False opens a window on `display`."""

    def __init__(self, headless=True, display=None, size=(1024, 768)):
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        self._profile = tempfile.mkdtemp(prefix="show-browser-")
        self._port = free_port()
        env = dict(os.environ)
        if display:
            env["DISPLAY"] = display
        self._driver = subprocess.Popen([driver, f"--port={self._port}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._base = f"http://127.0.0.1:{self._port}"
        args = [
            "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", f"--user-data-dir={self._profile}",
            f"--window-size={size[0]},{size[1]}",
            "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
            "--autoplay-policy=no-user-gesture-required",
        ]
        if headless:
            args.append("--headless")
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        try:
            self._wait_ready()
            try:
                reply = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {
                    "browserName": "chrome",
                    "goog:chromeOptions": {"binary": chromium, "args": args},
                }}}, timeout=START_SECONDS)
            except (RuntimeError, OSError) as e:
                raise RuntimeError(f"Chromium ({chromium}) could not start: {e}") from None
            self._session = reply["sessionId"]
        except BaseException:
            self._stop_driver()
            raise

    def _wait_ready(self):
        deadline = time.monotonic() + 20
        while True:
            try:
                if self._call("GET", "/status").get("ready"):
                    return
            except (urllib.error.URLError, ConnectionError):
                pass
            if self._driver.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("chromedriver did not start")
            time.sleep(0.05)

    def _call(self, method, path, body=None, timeout=600):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self._base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value", {})
        except urllib.error.HTTPError as e:
            body = e.read().decode(errors="replace")
            try:
                message = json.loads(body)["value"]["message"]
            except (ValueError, KeyError, TypeError):
                message = body
            raise RuntimeError(f"WebDriver {method} {path}: {message}") from None

    def _session_call(self, method, path, body=None):
        return self._call(method, f"/session/{self._session}{path}", body)

    def check_reaches(self, url):
        """Raises at once, naming the cause, when the browser cannot load `url`
        (a page of the server that the tests use) within START_SECONDS."""
        try:
            self.open(url)
            self.wait_for("return document.readyState === 'complete' && "
                          "document.getElementById('status') !== null", START_SECONDS)
        except (RuntimeError, TimeoutError, OSError) as e:
            raise RuntimeError(f"the browser could not load {url}: {e}") from None

    def on_new_page(self, source):
        """Runs the script `source` in every page opened from now on, before its own."""
        self._session_call("POST", "/goog/cdp/execute", {
            "cmd": "Page.addScriptToEvaluateOnNewDocument", "params": {"source": source}})

    def open(self, url):
        self._session_call("POST", "/url", {"url": url})

    def run(self, script, *args):
        """Runs `script` (a function body) in the page and returns its value."""
        return self._session_call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def wait_for(self, script, timeout, poll=0.1):
        """Polls `script` until it returns a true value; returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.run(script)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"not within {timeout} s: {script}")
            time.sleep(poll)

    def click(self, selector):
        element = self._session_call("POST", "/element", {"using": "css selector", "value": selector})
        element_id = next(iter(element.values()))
        self._session_call("POST", f"/element/{element_id}/click", {})

    def key_down(self, key):
        """Presses a key (a WebDriver key value, e.g. "\\ue00c" for Esc) and keeps it down."""
        self._session_call("POST", "/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": key}]}]})

    def press(self, key):
        """Presses a key and lets it go."""
        self._session_call("POST", "/actions", {"actions": [
            {"type": "key", "id": "keyboard",
             "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})

    def screenshot(self):
        """The window's content as PNG bytes."""
        return base64.b64decode(self._session_call("GET", "/screenshot"))

    def _stop_driver(self):
        self._driver.terminate()
        try:
            self._driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._driver.kill()
        shutil.rmtree(self._profile, ignore_errors=True)

    def close(self):
        try:
            self._session_call("DELETE", "")
        finally:
            self._stop_driver()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
