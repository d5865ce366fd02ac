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


# The same, with textures of at most 256 pixels a side (MAX_TEXTURE_SIZE),
# smaller than the viewport.
SMALL_TEXTURES = HARDWARE_GL + """
const gpuGetParameter = WebGL2RenderingContext.prototype.getParameter;
WebGL2RenderingContext.prototype.getParameter = function (name) {
  return name === 0x0D33 ? 256 : gpuGetParameter.call(this, name);  // MAX_TEXTURE_SIZE
};
"""

# The one policy the page needs (docs/page.md), and the same without WebAssembly.
POLICY = "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; img-src data:"
POLICY_WITHOUT_WEBASSEMBLY = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'"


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


def shown_text(page):
    """The body's text, the number of canvases, the title."""
    return page.evaluate("[document.body.innerText, document.querySelectorAll('canvas').length, document.title]")


def console_errors(page, levels=("error",)):
    """What the tab logged at those levels (security errors among them:
    Log.enable before the page loads), and its uncaught exceptions. (Software
    WebGL here warns of itself: where the tests force it, only errors count.)"""
    logged = [e["entry"]["text"] for e in page.events("Log.entryAdded") if e["entry"]["level"] in levels]
    console = [e["type"] for e in page.events("Runtime.consoleAPICalled") if e["type"] in levels + ("assert",)]
    return logged + console + [e["exceptionDetails"]["text"] for e in page.events("Runtime.exceptionThrown")]


def open_logged(browser, url, before_load=None, scripts=True):
    """A tab showing url whose log is read from its start; without scripts
    if told."""
    page = browser.open_page("about:blank", before_load)
    page.send("Log.enable")
    if not scripts:
        page.send("Emulation.setScriptExecutionDisabled", {"value": True})
    page.navigate(url)
    return page


class PolicyServer:
    """A static server of one folder on 127.0.0.1, each answer with the given
    Content-Security-Policy (none for None); it records the paths asked for."""

    def __init__(self, directory, policy=None):
        self.requested = []
        requested = self.requested

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=directory, **kwargs)

            def log_message(self, *args):
                pass

            def do_GET(self):
                requested.append(self.path)
                super().do_GET()

            def end_headers(self):
                if policy:
                    self.send_header("Content-Security-Policy", policy)
                super().end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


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
                self.check_flow(page, candidates, first)
            # A canvas gives no 2D context once it has a WebGL one.
            drawn_with = page.evaluate("document.querySelector('canvas').getContext('2d') ? '2d' : 'webgl'")
            self.assertEqual(drawn_with, "webgl" if gl else "2d", "the canvas's context")

    def check_flow(self, page, candidates, first, what="a later palette frame"):
        """The colours flow: every later frame is the still of a step, and not
        always the same one (a single pair could lie a whole cycle of 64 apart
        on a slow machine)."""
        seen = [first]
        for _ in range(4):
            time.sleep(0.1)
            seen.append(wait_for_still(page, candidates, 5, what))
        self.assertGreater(len(set(seen)), 1, "palette steps seen %s: the palette did not move" % seen)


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


    def test_webgl_lost_and_restored(self):
        """The 2D view goes on while WebGL is lost, on a canvas over WebGL's;
        once WebGL is restored it draws again, alone."""
        seed = 17
        size = device_size(1)
        candidates = stills(size, seed, 1, True)
        with devtools.Browser(*CSS_SIZE) as browser:
            page = open_logged(browser, page_url(seed, True), HARDWARE_GL)
            wait_for_still(page, candidates, FIRST_PICTURE_S, "picture 1 through WebGL")
            page.evaluate("window.lose = document.querySelector('canvas').getContext('webgl2')"
                          ".getExtension('WEBGL_lose_context'); lose.loseContext()")
            for lost, what in ((True, "while WebGL is lost"), (False, "once WebGL is restored")):
                with self.subTest(what):
                    deadline = time.monotonic() + 5
                    while page.evaluate("document.querySelectorAll('canvas').length") != (2 if lost else 1):
                        self.assertLess(time.monotonic(), deadline, "canvases %s" % what)
                        time.sleep(0.05)
                    gl_lost = page.evaluate("document.querySelector('canvas').getContext('webgl2').isContextLost()")
                    self.assertEqual(gl_lost, lost, "WebGL's context lost %s" % what)
                    first = wait_for_still(page, candidates, 5, "a palette frame %s" % what)
                    self.check_flow(page, candidates, first, "a palette frame %s" % what)
                page.evaluate("lose.restoreContext()")
            self.assertEqual(console_errors(page), [], "errors logged")

    def test_a_viewport_larger_than_webgl_textures(self):
        seed = 18
        size = device_size(1)
        candidates = stills(size, seed, 1, True)
        with devtools.Browser(*CSS_SIZE) as browser:
            page = browser.open_page(page_url(seed, True), SMALL_TEXTURES)
            first = wait_for_still(page, candidates, FIRST_PICTURE_S, "picture 1 through the 2D view")
            self.check_flow(page, candidates, first)
            self.assertEqual(page.evaluate("document.querySelectorAll('canvas').length"), 2, "canvases")


# Records the size of each module the page instantiates; with SIMD_REFUSED,
# the engine also answers the page's probe as one without SIMD does.
MODULES_SEEN = """
window.modulesSeen = [];
const realInstantiate = WebAssembly.instantiate;
WebAssembly.instantiate = (bytes, imports) => {
  modulesSeen.push(bytes.byteLength);
  return realInstantiate(bytes, imports);
};
"""
SIMD_REFUSED = MODULES_SEEN + "WebAssembly.validate = () => false;"


class WithoutSimd(unittest.TestCase):
    """The page takes its SIMD module where the engine has SIMD and the other
    where it does not; both draw the render tool's pictures."""

    def test_each_engine_its_module_and_the_same_pictures(self):
        without = os.path.getsize(os.path.join(os.path.dirname(PAGE), "without_simd", "fenwarth_without_simd.wasm"))
        for simd, palette, scale, seed in ((True, False, 1, 44), (False, False, 1, 44), (False, True, 1, 45),
                                           (False, False, 2, 46)):
            with self.subTest(simd=simd, palette=palette, scale=scale, seed=seed), \
                    devtools.Browser(*CSS_SIZE, scale=scale) as browser:
                page = browser.open_page(page_url(seed, palette), MODULES_SEEN if simd else SIMD_REFUSED)
                wait_for_still(page, stills(device_size(scale), seed, 1, palette), FIRST_PICTURE_S, "picture 1")
                seen = page.evaluate("modulesSeen")
                self.assertEqual(len(seen), 1, "modules instantiated: %s" % seen)
                if simd:
                    self.assertNotEqual(seen[0], without, "the SIMD module, not the one without")
                else:
                    self.assertEqual(seen[0], without, "the module without SIMD, %d bytes" % without)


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
        ("seed=+42", "seed", '"+42"'),  # as typed, not the space URLSearchParams makes of "+"
        ("fbclid=x&seed=%2042", "seed", '" 42"'),
        ("seed=1&seed=2", "seed", "twice"),
        ("palette=yes", "palette", "1, true or on"),
        ("palette&palette=off", "palette", "twice"),
        ("background=yes", "background", "1, true or on"),
        ("pace=0", "pace", "17179869184"),
        ("pace=17179869185", "pace", "17179869184"),
        ("pace=1.5", "pace", "17179869184"),
        ("pace=", "pace", "17179869184"),
        ("seed=" + "9" * 5000, "seed", "4294967295"),  # wrapped within the viewport
    )

    def test_bad_values_draw_nothing_and_say_what_is_accepted(self):
        with devtools.Browser(*CSS_SIZE) as browser:
            for query, name, accepted in self.BAD:
                with self.subTest(query=query[:40]):
                    page = browser.open_page("file://%s?%s" % (PAGE, query))
                    text, canvases, title = shown_text(page)
                    self.assertEqual(len(text.strip().splitlines()), 1, "text %r: want one line" % text)
                    self.assertIn(name, text)
                    self.assertIn(accepted, text)
                    self.assertEqual(canvases, 0, "canvases left on the page")
                    self.assertEqual(title, "Fenwarth")
                    widths = page.evaluate("(p => [p.getBoundingClientRect().right, p.scrollWidth, p.clientWidth,"
                                           " innerWidth])(document.querySelector('p'))")
                    self.assertLessEqual(widths[0], widths[3], "the line's right edge, the viewport's width")
                    self.assertLessEqual(widths[1], widths[2], "the line's text, its box's width")
                    self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")
                    browser.send("Target.closeTarget", {"targetId": page.target})

    def test_without_webassembly_or_scripts(self):
        """One line saying what the page needs, and a title naming no seed:
        WebAssembly gone before the page runs, refused by a policy, or no
        scripts at all."""
        with tempfile.TemporaryDirectory(prefix="fenwarth-page-policy-") as directory:
            shutil.copyfile(PAGE, os.path.join(directory, "fenwarth.html"))
            with PolicyServer(directory, POLICY_WITHOUT_WEBASSEMBLY) as server, \
                    devtools.Browser(*CSS_SIZE) as browser:
                cases = (
                    ("deleted", page_url(3), "delete window.WebAssembly;", True, "WebAssembly"),
                    ("refused by the policy", server.url("fenwarth.html?seed=3"), None, True, "WebAssembly"),
                    ("refused, a bad seed too", server.url("fenwarth.html?seed=x"), None, True, "WebAssembly"),
                    ("no scripts", page_url(3), None, False, "JavaScript"),
                )
                for what, url, before_load, scripts, needed in cases:
                    with self.subTest(what):
                        page = open_logged(browser, url, before_load, scripts)
                        deadline = time.monotonic() + 5
                        while needed not in shown_text(page)[0] and time.monotonic() < deadline:
                            time.sleep(0.05)
                        text, canvases, title = shown_text(page)
                        self.assertEqual(len(text.strip().splitlines()), 1, "text %r: want one line" % text)
                        self.assertIn(needed, text)
                        self.assertEqual(title, "Fenwarth")
                        self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")
                        browser.send("Target.closeTarget", {"targetId": page.target})


class Parameters(unittest.TestCase):
    # query, seed, palette mode; the others' names are left alone.
    TAKEN = (
        ("seed=0", 0, False),
        ("seed=4294967295", 4294967295, False),
        ("palette&seed=007", 7, True),
        ("fbclid=IwAR3x_Yz&seed=42&utm_source=share&utm_medium=social&utm_campaign=", 42, False),
        ("seed=8&palette=1", 8, True),
        ("seed=8&palette=TRUE&gclid=x", 8, True),
        ("seed=8&palette=on", 8, True),
        ("seed=8&palette=0", 8, False),
        ("seed=8&palette=false", 8, False),
        ("seed=8&palette=off&ref=a=b&&=", 8, False),
        ("se%65d=9&pace=1&pace%20=x", 9, False),
        ("mode=palette&palett&seed=10&pace=17179869184", 10, False),
        ("seed=11&background&palette", 11, True),
        ("background=off&seed=12", 12, False),
    )

    def test_the_ends_of_the_range_and_names_not_the_pages(self):
        with devtools.Browser(*CSS_SIZE) as browser:
            for query, seed, palette in self.TAKEN:
                with self.subTest(query=query):
                    page = browser.open_page("file://%s?%s" % (PAGE, query))
                    self.assertEqual(page.evaluate("document.title"), "Fenwarth \u2014 seed %d" % seed)
                    canvas = page.evaluate("[...document.querySelectorAll('canvas')].map(c =>"
                                           " [c.getAttribute('role'), c.getAttribute('aria-label')])")
                    label = "Fenwarth, seed %d%s" % (seed, ", palette mode" if palette else "")
                    self.assertEqual(canvas, [["img", label]], "the canvas's role and label")
                    self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")
                    browser.send("Target.closeTarget", {"targetId": page.target})

    def test_a_shared_link_draws_its_seed_in_its_mode(self):
        size = device_size(1)
        with devtools.Browser(*CSS_SIZE) as browser:
            for query, seed, palette in (("fbclid=IwAR3x&seed=21&utm_source=share", 21, False),
                                         ("utm_medium=social&palette=on&seed=22", 22, True)):
                with self.subTest(query=query):
                    page = browser.open_page("file://%s?%s" % (PAGE, query))
                    wait_for_still(page, stills(size, seed, 1, palette), FIRST_PICTURE_S, "picture 1")
                    browser.send("Target.closeTarget", {"targetId": page.target})

    def test_the_pace(self):
        """At one pixel a second next to nothing is drawn; at the largest pace
        the picture is there at once, the same picture."""
        seed = 23
        size = device_size(1)
        with devtools.Browser(*CSS_SIZE) as browser:
            started = time.monotonic()
            slow = browser.open_page(page_url(seed) + "&pace=1")
            time.sleep(1)
            shot = screenshot(slow)
            drawn = sum(1 for i in range(0, len(shot.rgb), 3) if shot.rgb[i:i + 3] != b"\0\0\0")
            # Counted generously: one a second since the page was asked for.
            self.assertLessEqual(drawn, time.monotonic() - started + 2, "pixels drawn at one a second")
            browser.send("Target.closeTarget", {"targetId": slow.target})
            fast = browser.open_page(page_url(seed) + "&pace=17179869184")
            wait_for_still(fast, stills(size, seed, 1, False), 2, "picture 1 at the largest pace")


class OwnNames(unittest.TestCase):
    """The page puts no name of its own on window, in either mode and view."""

    BEFORE = "Object.defineProperty(window, 'namesBefore', {value: Object.getOwnPropertyNames(window)});"

    def test_none_on_window(self):
        size = device_size(1)
        with devtools.Browser(*CSS_SIZE) as browser:
            for palette, before_load in ((False, ""), (True, ""), (True, HARDWARE_GL)):
                with self.subTest(palette=palette, webgl=bool(before_load)):
                    page = browser.open_page(page_url(24, palette), self.BEFORE + before_load)
                    wait_for_still(page, stills(size, 24, 1, palette), FIRST_PICTURE_S, "picture 1")
                    added = page.evaluate("Object.getOwnPropertyNames(window).filter(n => !namesBefore.includes(n)"
                                          " && n !== 'namesBefore')")
                    self.assertEqual(added, [], "names the page put on window")
                    browser.send("Target.closeTarget", {"targetId": page.target})


class SingleFile(unittest.TestCase):
    """The file alone, in a folder of its own, from disk, from a static server
    and from one that sends the Content-Security-Policy of docs/page.md: the same
    picture, no request beyond the file itself, and nothing in the console."""

    def test_the_file_alone_from_disk_and_from_a_server(self):
        seed = 99
        size = device_size(1)
        with tempfile.TemporaryDirectory(prefix="fenwarth-page-alone-") as directory:
            alone = os.path.join(directory, "fenwarth.html")
            shutil.copyfile(PAGE, alone)
            with PolicyServer(directory) as plain, PolicyServer(directory, POLICY) as strict, \
                    devtools.Browser(*CSS_SIZE) as browser:
                for what, url, palette in (
                        ("from disk", page_url(seed, path=alone), False),
                        ("from a server", plain.url("fenwarth.html?seed=%d" % seed), False),
                        ("under the policy", strict.url("fenwarth.html?seed=%d" % seed), False),
                        ("under the policy, palette", strict.url("fenwarth.html?seed=%d&palette" % seed), True)):
                    with self.subTest(what):
                        page = open_logged(browser, url)
                        wait_for_still(page, stills(size, seed, 1, palette), FIRST_PICTURE_S, "picture 1")
                        sent = [e["request"]["url"] for e in page.events("Network.requestWillBeSent")]
                        self.assertEqual(sent, [url], "requests")
                        self.assertEqual(console_errors(page, ("error", "warning")), [], "errors and warnings logged")
                        browser.send("Target.closeTarget", {"targetId": page.target})
                asked = "/fenwarth.html?seed=%d" % seed
                self.assertEqual(plain.requested, [asked], "what the plain server was asked for")
                self.assertEqual(strict.requested, [asked, asked + "&palette"], "what the strict server was asked for")


class FullScreen(unittest.TestCase):
    """A click or F takes the page full screen, the pointer hidden and the
    screen held awake; there a key, a press or a move of more than 4 CSS
    pixels leaves it, and the lock goes with it."""

    def click(self, page, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            page.send("Input.dispatchMouseEvent", {"type": kind, "x": 100, "y": 100, "button": button,
                                                   "clickCount": 1})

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
            # A right or a middle press leaves too, and ends in no click: the
            # next left click enters.
            ([("click",)], True, ["held", "released"] * 3 + ["held"]),
            ([("click", "right"), ("wait",)], False, ["held", "released"] * 4),
            ([("click",)], True, ["held", "released"] * 4 + ["held"]),
            ([("click", "middle"), ("wait",)], False, ["held", "released"] * 5),
            ([("click",)], True, ["held", "released"] * 5 + ["held"]),
        ])

    def test_a_refused_wake_lock_leaves_full_screen_working(self):
        self.steps("denied", [
            ([("click",)], True, ["refused"]),
            ([("key", "x", "KeyX", 88)], False, ["refused"]),
        ])

    def test_in_the_background_input_is_the_hosts(self):
        """?background, for wallpaper hosts and web-view savers: a click, F, a
        key or a move neither enters full screen nor asks for the lock, and
        the picture is drawn on."""
        seed = 25
        with devtools.Browser(*CSS_SIZE) as browser:
            browser.send("Browser.setPermission", {"permission": {"name": "screen-wake-lock"}, "setting": "granted"})
            page = browser.open_page(page_url(seed) + "&background", SPY)
            for name, *args in (("click",), ("key", "f", "KeyF", 70), ("move", 150, 150), ("key", "a", "KeyA", 65)):
                getattr(self, name)(page, *args)
            time.sleep(0.3)
            self.assertEqual(page.evaluate("[document.fullscreenElement, spied.wake]"), [None, []],
                             "full screen, wake lock")
            wait_for_still(page, stills(device_size(1), seed, 1, False), FIRST_PICTURE_S, "picture 1 after input")
            self.assertEqual(page.events("Runtime.exceptionThrown"), [], "script errors")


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
