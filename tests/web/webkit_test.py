"""The built page in WebKit (Debian's WebKitGTK: its MiniBrowser, driven by
WebKitWebDriver through selenium) as the web-view screen savers and wallpaper
hosts show it: opened full window and never clicked, the picture equals
fenwarth-render's; with ?background, input (a click, F, a key, the pointer
moved) changes nothing, since the host owns it. And its console: in each of
the page's modes, once the picture is drawn and the palette flows, it holds
nothing. WebDriver's pages show no console, so there the MiniBrowser runs on
its own under its remote inspector (tools/lib/webkit_remote.py); a page of
the test's own shows that the console read holds the engine's messages.

usage: /usr/bin/python3 webkit_test.py PAGE RENDER-TOOL [unittest names]

Selenium is Debian's (python3-selenium), hence Debian's Python. Each test
starts its own Xvfb and browser and stops them by pid.
"""
import os
import sys
import tempfile
import time
import unittest
import warnings

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.webkitgtk.options import Options

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "lib"))
sys.path.insert(0, os.path.join(ROOT, "tests", "kit"))
import picture_kit as kit  # noqa: E402
import webkit_remote  # noqa: E402

PAGE = None
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
DRIVER = "/usr/bin/WebKitWebDriver"
WINDOW = (480, 320)     # the viewport asked for; the picture is the viewport's
PICTURE_S = 20          # 900,000 pixels a second, with room for a loaded machine
LOGGED_S = 10           # for what a page logged as it loaded to be read

# A WebGL call that WebKit reports (an enum it does not know), a console call
# and an uncaught error.
WARNING_PAGE = """<!doctype html><title>warnings</title><script>
console.warn('a console call');
document.createElement('canvas').getContext('webgl2').getParameter(0x1234);
throw new Error('an uncaught error');
</script>
"""


class WebKitCase(unittest.TestCase):
    def setUp(self):
        self.hosts = kit.XServers()
        self.addCleanup(self.hosts.stop)
        display = self.hosts.xvfb("1024x768x24")
        options = Options()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        os.environ["DISPLAY"] = display
        # Debian's selenium 4.8 warns of its own WebKitGTK driver's arguments.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            self.driver = webdriver.WebKitGTK(executable_path=DRIVER, options=options)
        self.addCleanup(self.driver.quit)

    def open(self, query):
        self.driver.get("file://%s?%s" % (PAGE, query))
        self.driver.set_window_size(*WINDOW)

    def size(self):
        return tuple(self.driver.execute_script(
            "return [Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio)]"))

    def shot(self):
        return kit.read_png(self.driver.get_screenshot_as_png()).image()

    def wait_for(self, seed, palette, what):
        size = self.size()
        want = kit.palette_stills(size, seed) if palette else kit.still(size, seed)
        kit.poll_until_equal(self.shot, want, PICTURE_S, what)


class FullWindow(WebKitCase):
    def test_shown_without_a_click_it_draws_the_render_tools_picture(self):
        for query, seed, palette in (("seed=42", 42, False), ("seed=14&palette", 14, True)):
            with self.subTest(query=query):
                self.open(query)
                self.wait_for(seed, palette, "picture 1 of %s" % query)


class Background(WebKitCase):
    def test_input_changes_nothing(self):
        self.open("seed=43&background")
        body = self.driver.find_element("tag name", "body")
        ActionChains(self.driver).move_to_element_with_offset(body, 5, 5).click() \
            .move_by_offset(80, 60).send_keys("f").send_keys("x").perform()
        time.sleep(0.3)
        self.assertIsNone(self.driver.execute_script("return document.fullscreenElement"), "full screen")
        self.wait_for(43, False, "picture 1 after input")
        self.assertEqual(self.driver.title, "Fenwarth \u2014 seed 43")


def console_lines(console):
    return "\n".join("%s %s %s" % (m["source"], m["level"], m["text"]) for m in console)


class Console(unittest.TestCase):
    """The MiniBrowser on its own, under its inspector: its command line drops
    an address's query, so it opens the page bare and is sent on to the
    query (the console counts both)."""

    def setUp(self):
        self.hosts = kit.XServers()
        self.addCleanup(self.hosts.stop)
        self.display = self.hosts.xvfb("1024x768x24")

    def test_the_console_read_holds_the_engines_messages(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-webkit-test-") as folder:
            path = os.path.join(folder, "warnings.html")
            with open(path, "w") as f:
                f.write(WARNING_PAGE)
            with webkit_remote.MiniBrowser("file://" + path, self.display) as browser:
                browser.wait_for_document("file://" + path)
                wanted = ("console-api warning a console call",
                          "rendering error WebGL: INVALID_ENUM: getParameter: invalid parameter name",
                          "javascript error Error: an uncaught error")
                deadline = time.monotonic() + LOGGED_S
                while not all(w in console_lines(browser.console) for w in wanted) and time.monotonic() < deadline:
                    browser.evaluate("0")  # a round trip, which takes in the messages sent before it
                    time.sleep(0.1)
                lines = console_lines(browser.console)
        for w in wanted:
            self.assertIn(w, lines)

    def test_each_mode_draws_and_logs_nothing(self):
        for query, seed, palette in (("seed=42", 42, False), ("seed=14&palette", 14, True)):
            with self.subTest(query=query), webkit_remote.MiniBrowser("file://" + PAGE, self.display) as browser:
                browser.navigate("file://%s?%s" % (PAGE, query))
                size = tuple(browser.evaluate("[innerWidth, innerHeight]"))
                self.assertEqual(browser.evaluate("devicePixelRatio"), 1, "snapshots are of CSS pixels")
                kit.poll_until_drawn(lambda: kit.read_png(browser.snapshot(*size)).image(), size, seed, palette,
                                     PICTURE_S, "picture 1 of " + query)
                if browser.console:
                    self.fail("the console of %s holds:\n%s" % (query, console_lines(browser.console)))


def main():
    global PAGE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE = os.path.abspath(sys.argv[1])
    kit.use_render_tool(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
