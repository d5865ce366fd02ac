"""The built page in real headless Chromium, compared with fenwarth-render.

usage: page_test.py PAGE RENDER-TOOL [unittest names]

What the page shows is read from the browser's own screenshots (device pixels,
sRGB) and compared byte for byte with the render tool's PNG of the same size,
seed and picture (tests/kit/picture_kit.py). A picture is waited for by polling
until it shows. Of the page only its document is read (title,
canvas, text), and what a spy script counts of the browser calls it makes
(frames, timers, the wake lock)."""
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "lib"))
sys.path.insert(0, os.path.join(ROOT, "tests", "kit"))
import devtools  # noqa: E402
import picture_kit as kit  # noqa: E402

PAGE = None
FIRST_PICTURE_S = 15   # 900,000 pixels a second, with room for a loaded machine
PAUSE_S = 20           # the longest pause after a picture
CSS_SIZE = (500, 300)  # headless windows are at least 500 CSS pixels wide

# Counts the page's frames and timers, for the tests of idleness.
SPY = """
window.spied = {frames: 0, timeouts: 0, intervals: 0, wake: []};
for (const [name, key] of [['requestAnimationFrame', 'frames'], ['setTimeout', 'timeouts'],
                           ['setInterval', 'intervals']]) {
  const real = window[name].bind(window);
  window[name] = (...args) => { spied[key] += 1; return real(...args); };
}
if (navigator.wakeLock) {
  const request = navigator.wakeLock.request.bind(navigator.wakeLock);
  navigator.wakeLock.request = (type) => request(type).then((lock) => {
    spied.wake.push('held');
    lock.addEventListener('release', () => spied.wake.push('released'));
    return lock;
  }, (error) => { spied.wake.push('refused'); throw error; });
}
"""

# Makes WebGL's renderer look like a GPU's, so that the page takes WebGL for
# palette mode as it would with hardware (here WebGL runs in software).
HARDWARE_GL = """
const realGetParameter = WebGL2RenderingContext.prototype.getParameter;
WebGL2RenderingContext.prototype.getParameter = function (name) {
  return name === 0x9246 ? 'Test GPU' : realGetParameter.call(this, name);  // UNMASKED_RENDERER_WEBGL
};
"""


def screenshot(page):
    """What the tab shows, an Image at device pixels."""
    return kit.read_png(page.screenshot()).image()


def stills(size, seed, pictures, palette):
    """What the page may show once the picture is done: the still, or in
    palette mode the still after each of the 64 steps of a cycle."""
    return kit.palette_stills(size, seed, pictures) if palette else [kit.still(size, seed, pictures)]


def device_size(scale, css=CSS_SIZE):
    return (int(css[0] * scale), int(css[1] * scale))


def wait_for_still(page, candidates, seconds, what):
    """Polls the page's screenshots until one equals a candidate; its index."""
    return candidates.index(kit.poll_until_equal(lambda: screenshot(page), candidates, seconds, what))


def page_url(seed=None, palette=False, path=None):
    query = []
    if seed is not None:
        query.append("seed=%d" % seed)
    if palette:
        query.append("palette")
    return "file://" + (path or PAGE) + ("?" + "&".join(query) if query else "")


def new_tab(browser):
    """Opens a blank tab in front of the others, which hides them."""
    return browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]


class PictureCase(unittest.TestCase):
    """Picture 1 equals the render tool's at the device's pixels: the canvas is
    the viewport's CSS size times devicePixelRatio, shown 1:1."""

    def check(self, palette, scale, seed, gl=False):
        with devtools.Browser(*CSS_SIZE, scale=scale) as browser:
            page = browser.open_page(page_url(seed, palette), HARDWARE_GL if gl else None)
            # At a fractional ratio the viewport is a fraction of a CSS pixel
            # off; the canvas must still be the device pixels it covers.
            shot = screenshot(page)
            size = (shot.width, shot.height)
            if scale == int(scale):
                self.assertEqual(size, device_size(scale), "viewport in device pixels")
            canvas = page.evaluate("(c => [c.width, c.height])(document.querySelector('canvas'))")
            self.assertEqual(tuple(canvas), size, "canvas size at devicePixelRatio %g" % scale)
            candidates = stills(size, seed, 1, palette)
            first = wait_for_still(page, candidates, FIRST_PICTURE_S, "picture 1 of seed %d" % seed)
            if palette:
                # The colours flow: every later frame is the still of a step,
                # and not always the same one (a single pair could lie a whole
                # cycle of 64 apart on a slow machine).
                seen = [first]
                for _ in range(4):
                    time.sleep(0.1)
                    seen.append(wait_for_still(page, candidates, 5, "a later palette frame"))
                self.assertGreater(len(set(seen)), 1, "palette steps seen %s: the palette did not move" % seen)
            # A canvas gives no 2D context once it has a WebGL one.
            drawn_with = page.evaluate("document.querySelector('canvas').getContext('2d') ? '2d' : 'webgl'")
            self.assertEqual(drawn_with, "webgl" if gl else "2d", "the canvas's context")


class FirstPicture(PictureCase):
    def test_true_colour(self):
        for scale, seed in ((1, 42), (2, 1234), (1.5, 4294967295)):
            with self.subTest(scale=scale, seed=seed):
                self.check(False, scale, seed)


class PaletteFlow(PictureCase):
    """In palette mode picture 1 is a step's still, and the colours flow,
    through the 2D canvas and through WebGL."""

    def test_2d_and_webgl(self):
        for scale, seed, gl in ((1, 14, False), (2, 2026, False), (1, 15, True), (2, 16, True)):
            with self.subTest(scale=scale, seed=seed, webgl=gl):
                self.check(True, scale, seed, gl)


class SecondPicture(unittest.TestCase):
    """After the pause comes picture 2 of the same seed; hiding the tab for a
    while in the pause does not lose it."""

    def check(self, palette, seed):
        size = device_size(1)
        with devtools.Browser(*CSS_SIZE) as browser:
            page = browser.open_page(page_url(seed, palette))
            wait_for_still(page, stills(size, seed, 1, palette), FIRST_PICTURE_S, "picture 1")
            hidden_s = 3
            other = new_tab(browser)
            time.sleep(hidden_s)
            browser.send("Target.activateTarget", {"targetId": page.target})
            browser.send("Target.closeTarget", {"targetId": other})
            wait_for_still(page, stills(size, seed, 2, palette), PAUSE_S + hidden_s + FIRST_PICTURE_S,
                           "picture 2")

    def test_true_colour(self):
        self.check(False, 5)

    def test_palette(self):
        self.check(True, 77)


class Resize(unittest.TestCase):
    def test_starts_over_at_the_new_size_with_the_same_seed(self):
        seed = 31337
        with devtools.Browser(*CSS_SIZE, scale=2) as browser:
            page = browser.open_page(page_url(seed))
            wait_for_still(page, stills(device_size(2), seed, 1, False), FIRST_PICTURE_S,
                           "picture 1 before the resize")
            css = (620, 380)
            page.fit_viewport(*css)
            size = device_size(2, css)
            wait_for_still(page, stills(size, seed, 1, False), FIRST_PICTURE_S,
                           "picture 1 at the new size")
            self.assertEqual(page.evaluate("document.title"), "Fenwarth \u2014 seed %d" % seed)


class ClockSeed(unittest.TestCase):
    def test_the_title_names_the_seed_the_picture_is_drawn_with(self):
        with devtools.Browser(*CSS_SIZE) as browser:
            before = int(time.time() * 1000) % 2**32
            page = browser.open_page(page_url())
            after = int(time.time() * 1000) % 2**32
            title = page.evaluate("document.title")
            match = re.fullmatch("Fenwarth \u2014 seed ([0-9]+)", title)
            self.assertTrue(match, "title %r" % title)
            seed = int(match.group(1))
            if before <= after:  # the clock's low 32 bits did not wrap meanwhile
                self.assertTrue(before <= seed <= after, "seed %d, want the clock's ms, %d to %d" %
                                (seed, before, after))
            size = device_size(1)
            wait_for_still(page, stills(size, seed, 1, False), FIRST_PICTURE_S, "picture 1 of the title's seed")


class BadInput(unittest.TestCase):
    BAD = (
        ("seed=abc", "seed", "4294967295"),
        ("seed=-1", "seed", "4294967295"),
        ("seed=4294967296", "seed", "4294967295"),
        ("seed=", "seed", "4294967295"),
        ("seed=1e3", "seed", "4294967295"),
        ("seed=1&seed=2", "seed", "twice"),
        ("palette=yes", "palette", "no value"),
        ("mode=palette", "mode", "seed=N"),
        ("palett", "palett", "palette"),
    )

    def test_bad_values_draw_nothing_and_say_what_is_accepted(self):
        with devtools.Browser(*CSS_SIZE) as browser:
            for query, name, accepted in self.BAD:
                with self.subTest(query=query):
                    page = browser.open_page("file://%s?%s" % (PAGE, query))
                    shown = page.evaluate("[document.body.innerText, document.querySelectorAll('canvas').length,"
                                          " document.title]")
                    text, canvases, title = shown
                    self.assertEqual(len(text.strip().splitlines()), 1, "text %r: want one line" % text)
                    self.assertIn(name, text)
                    self.assertIn(accepted, text)
                    self.assertEqual(canvases, 0, "canvases left on the page")
                    self.assertEqual(title, "Fenwarth")
                    self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")
                    browser.send("Target.closeTarget", {"targetId": page.target})


class Parameters(unittest.TestCase):
    def test_the_ends_of_the_range_and_both_parameters_are_taken(self):
        with devtools.Browser(*CSS_SIZE) as browser:
            for query, seed in (("seed=0", 0), ("seed=4294967295", 4294967295), ("palette&seed=007", 7)):
                with self.subTest(query=query):
                    page = browser.open_page("file://%s?%s" % (PAGE, query))
                    self.assertEqual(page.evaluate("document.title"), "Fenwarth \u2014 seed %d" % seed)
                    self.assertEqual(page.evaluate("document.querySelectorAll('canvas').length"), 1)
                    self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")
                    browser.send("Target.closeTarget", {"targetId": page.target})


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class SingleFile(unittest.TestCase):
    """The file alone, in a folder of its own, from disk and from a static
    server: the same picture, and no request beyond the file itself."""

    def test_the_file_alone_from_disk_and_from_a_server(self):
        seed = 99
        size = device_size(1)
        with tempfile.TemporaryDirectory(prefix="fenwarth-page-alone-") as directory:
            alone = os.path.join(directory, "fenwarth.html")
            shutil.copyfile(PAGE, alone)
            requested = []

            class Recording(QuietHandler):
                def __init__(self, *args, **kwargs):
                    super().__init__(*args, directory=directory, **kwargs)

                def do_GET(self):
                    requested.append(self.path)
                    super().do_GET()

            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recording)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            try:
                urls = (page_url(seed, path=alone),
                        "http://127.0.0.1:%d/fenwarth.html?seed=%d" % (server.server_address[1], seed))
                with devtools.Browser(*CSS_SIZE) as browser:
                    for url in urls:
                        with self.subTest(url=url):
                            page = browser.open_page(url)
                            wait_for_still(page, stills(size, seed, 1, False), FIRST_PICTURE_S,
                                           "picture 1")
                            # The embedded WebAssembly may be read through a
                            # data: address, which is the file's own bytes.
                            sent = [e["request"]["url"] for e in page.events("Network.requestWillBeSent")
                                    if not e["request"]["url"].startswith("data:")]
                            self.assertEqual(sent, [url], "requests")
                self.assertEqual(requested, ["/fenwarth.html?seed=%d" % seed], "what the server was asked for")
            finally:
                server.shutdown()
                server.server_close()


class FullScreen(unittest.TestCase):
    """A click or F takes the page full screen, the pointer hidden and the
    screen held awake; there a key, a press or a move of more than 4 CSS
    pixels leaves it, and the lock goes with it."""

    def click(self, page, x=100, y=100):
        for kind in ("mousePressed", "mouseReleased"):
            page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def key(self, page, key, code, number):
        page.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": key, "code": code, "text": key,
                                             "windowsVirtualKeyCode": number})
        page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": number})

    def move(self, page, x, y):
        page.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def state(self, page, want_full, want_wake):
        deadline = time.monotonic() + 5
        while True:
            full, cursor, wake = page.evaluate(
                "[document.fullscreenElement !== null, getComputedStyle(document.querySelector('canvas')).cursor,"
                " spied.wake]")
            if (full, wake) == (want_full, want_wake) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual((full, wake), (want_full, want_wake), "full screen, wake lock")
        self.assertEqual(cursor, "none" if full else "auto", "the pointer")

    def steps(self, wake_lock, steps):
        """With the wake lock granted or denied, each step's input, then the state
        it leaves: full screen or not, and the lock's story so far."""
        with devtools.Browser(*CSS_SIZE) as browser:
            browser.send("Browser.setPermission", {"permission": {"name": "screen-wake-lock"}, "setting": wake_lock})
            page = browser.open_page(page_url(3), SPY)
            for inputs, want_full, want_wake in steps:
                for name, *args in inputs:
                    if name == "wait":  # for input that must change nothing
                        time.sleep(0.3)
                    else:
                        getattr(self, name)(page, *args)
                self.state(page, want_full, want_wake)
            self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")

    def test_entered_on_click_or_f_and_left_on_input(self):
        self.steps("granted", [
            ([("click",)], True, ["held"]),
            # The first move inside full screen is where the pointer is; then 4 pixels.
            ([("move", 101, 101), ("move", 103, 103), ("wait",)], True, ["held"]),
            ([("move", 104, 103)], False, ["held", "released"]),  # 5
            ([("key", "f", "KeyF", 70)], True, ["held", "released", "held"]),
            ([("key", "a", "KeyA", 65)], False, ["held", "released"] * 2),
            ([("click",)], True, ["held", "released"] * 2 + ["held"]),
            # Leaves, and the click it ends does not enter again.
            ([("click",), ("wait",)], False, ["held", "released"] * 3),
        ])

    def test_a_refused_wake_lock_leaves_full_screen_working(self):
        self.steps("denied", [
            ([("click",)], True, ["refused"]),
            ([("key", "x", "KeyX", 88)], False, ["refused"]),
        ])


class Idle(unittest.TestCase):
    """No frame and no timer while a true-colour picture pauses or while the
    tab is hidden; the palette flows on through its pause."""

    def calls(self, page):
        return page.evaluate("[spied.frames, spied.timeouts, spied.intervals]")

    def calls_over(self, page, seconds):
        before = self.calls(page)
        time.sleep(seconds)
        after = self.calls(page)
        return [b - a for a, b in zip(before, after)]

    def test_the_pause(self):
        size = device_size(1)
        for palette, seed in ((False, 8), (True, 9)):
            with self.subTest(palette=palette), devtools.Browser(*CSS_SIZE) as browser:
                page = browser.open_page(page_url(seed, palette), SPY)
                wait_for_still(page, stills(size, seed, 1, palette), FIRST_PICTURE_S, "picture 1")
                frames, timeouts, intervals = self.calls_over(page, 2)
                if palette:
                    self.assertGreater(frames, 20, "frames in 2 s of the palette's pause")
                else:
                    self.assertEqual([frames, timeouts, intervals], [0, 0, 0],
                                     "frames, timers and intervals in 2 s of the pause")

    def test_a_hidden_tab(self):
        # Large enough that the picture is under way when the tab is hidden.
        css = (900, 600)
        size = device_size(2, css)
        for palette, seed in ((False, 10), (True, 11)):
            with self.subTest(palette=palette), devtools.Browser(*css, scale=2) as browser:
                page = browser.open_page(page_url(seed, palette), SPY)
                time.sleep(0.3)
                other = new_tab(browser)
                deadline = time.monotonic() + 5
                while page.evaluate("document.visibilityState") != "hidden" and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(page.evaluate("document.visibilityState"), "hidden")
                self.assertEqual(self.calls_over(page, 2), [0, 0, 0], "frames, timers and intervals while hidden")
                browser.send("Target.activateTarget", {"targetId": page.target})
                browser.send("Target.closeTarget", {"targetId": other})
                wait_for_still(page, stills(size, seed, 1, palette), FIRST_PICTURE_S,
                               "picture 1 after the tab is shown again")


def main():
    global PAGE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE = os.path.abspath(sys.argv[1])
    if not os.access(sys.argv[2], os.X_OK):
        sys.exit("page_test.py: no render tool at %s (build the native preset first)" % sys.argv[2])
    kit.use_render_tool(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
