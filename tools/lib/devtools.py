"""Headless Chromium driven over its DevTools protocol through a pipe
(--remote-debugging-pipe: JSON messages ended by a NUL byte, commands on the
browser's fd 3, answers and events on its fd 4). Standard library only; the
browser is started and stopped by its own pid."""
import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class DevToolsError(Exception):
    pass


def chromium_path():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise DevToolsError("no chromium on PATH")


class Browser:
    def __init__(self, width=640, height=400, scale=1, extra_args=()):
        """A browser whose page viewport is width x height CSS pixels (see
        open_page) at devicePixelRatio scale."""
        self.profile = tempfile.mkdtemp(prefix="fenwarth-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [chromium_path(), "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking", "--disable-sync",
                "--disable-component-update", "--mute-audio", "--hide-scrollbars",
                "--force-color-profile=srgb", "--force-device-scale-factor=%g" % scale,
                "--window-size=%d,%d" % (max(width, 500), height + 200)] + list(extra_args) + ["about:blank"]

        def wire():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, preexec_fn=wire, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.scale = scale
        self.width = width
        self.height = height

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except (DevToolsError, OSError):
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise DevToolsError("no answer from the browser in time")
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise DevToolsError("the browser closed its pipe (exit status %s)" % self.process.poll())
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=30):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise DevToolsError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})
            self.events.append(answer)

    def pump(self, seconds):
        """Collects the events that arrive within the given time."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.events.append(self._read_message(deadline))
        except DevToolsError as error:
            if "in time" not in str(error):
                raise

    def open_page(self, url, before_load=None):
        """A new tab of the browser's viewport size showing url; before_load is
        a script that runs in it before the page's own."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        page.send("Page.enable")
        page.send("Runtime.enable")
        page.send("Network.enable")
        page.fit_viewport(self.width, self.height)
        if before_load:
            page.send("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
        page.navigate(url)
        return page


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def events(self, method):
        return [e["params"] for e in self.browser.events if e.get("method") == method and
                e.get("sessionId") == self.session]

    def evaluate(self, expression, timeout=30):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise DevToolsError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})
        deadline = time.monotonic() + 30
        while self.evaluate("document.readyState") != "complete":
            if time.monotonic() > deadline:
                raise DevToolsError("%s did not load" % url)
            time.sleep(0.05)

    def fit_viewport(self, width, height):
        """Sizes the window so that the viewport is width x height CSS pixels:
        headless windows have an emulated frame around it. At a fractional
        pixel ratio the window's device pixels may leave the viewport a
        fraction of a CSS pixel off, which is kept."""
        window = self.send("Browser.getWindowForTarget", {"targetId": self.target})["windowId"]
        for _ in range(3):
            inner = self.evaluate("[innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            bounds = self.send("Browser.getWindowBounds", {"windowId": window})["bounds"]
            self.send("Browser.setWindowBounds", {"windowId": window, "bounds": {
                "width": bounds["width"] + width - inner[0], "height": bounds["height"] + height - inner[1]}})
            time.sleep(0.2)
        if self.browser.scale == int(self.browser.scale):
            raise DevToolsError("viewport is %r, not %dx%d" % (inner, width, height))

    def screenshot(self):
        """What the tab shows, as PNG bytes, at device pixels."""
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        return base64.b64decode(data)

