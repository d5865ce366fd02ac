"""The built page in Firefox (Debian's firefox-esr on an Xvfb of the test's own,
where its WebGL is Mesa's llvmpipe: headless Firefox has none here), driven
over Marionette (tools/lib/marionette.py): in each of the page's modes the
picture equals fenwarth-render's, the palette flows, and the page's console
(its console calls and the engine's own errors, warnings and notes) holds
nothing. A page of the test's own shows that the console read is one that
holds the engine's warnings.

usage: firefox_test.py PAGE RENDER-TOOL [unittest names]

Each case starts its own Firefox in a fresh profile and stops it by pid.
"""
import os
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "lib"))
sys.path.insert(0, os.path.join(ROOT, "tests", "kit"))
import marionette  # noqa: E402
import picture_kit as kit  # noqa: E402

PAGE = None
PICTURE_S = 20  # 900,000 pixels a second, with room for a loaded machine
LOGGED_S = 10   # for what a page logged as it loaded to be read

# Firefox sanitises the renderer's name; one named so is a GPU's to the page,
# which then draws palette mode through WebGL (llvmpipe's, here).
GPU_RENDERER = {"webgl.override-unmasked-renderer": "Test GPU"}

# Calls that Firefox warns of (the page's former GPU probe), a console call and
# an uncaught error.
WARNING_PAGE = """<!doctype html><title>warnings</title><script>
console.warn('a console call');
const gl = document.createElement('canvas').getContext('webgl2');
gl.getExtension('WEBGL_debug_renderer_info');
gl.getExtension('WEBGL_lose_context').loseContext();
throw new Error('an uncaught error');
</script>
"""


def console_text(console):
    return "\n".join("%s %s" % tuple(entry) for entry in console)


def shown_size(firefox):
    return tuple(firefox.evaluate(
        "return [Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio)]"))


class Console(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hosts = kit.XServers()
        cls.addClassCleanup(cls.hosts.stop)
        cls.display = cls.hosts.xvfb("1024x768x24")

    def test_the_console_read_holds_the_engines_warnings(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-firefox-test-") as folder:
            path = os.path.join(folder, "warnings.html")
            with open(path, "w") as f:
                f.write(WARNING_PAGE)
            with marionette.Firefox(self.display) as firefox:
                firefox.navigate("file://" + path)
                wanted = ("warn a console call", "warning content javascript: WEBGL_debug_renderer_info is deprecated",
                          "warning content javascript: WebGL context was lost",
                          "error content javascript: Error: an uncaught error")
                deadline = time.monotonic() + LOGGED_S
                text = console_text(firefox.console())
                while not all(w in text for w in wanted) and time.monotonic() < deadline:
                    time.sleep(0.1)
                    text = console_text(firefox.console())
        for w in wanted:
            self.assertIn(w, text)

    def test_each_mode_draws_and_logs_nothing(self):
        for query, seed, palette, preferences, drawn_with in (
                ("seed=42", 42, False, {}, "2d"),
                ("seed=14&palette", 14, True, {}, "2d"),  # llvmpipe by name: the 2D view
                ("seed=15&palette", 15, True, GPU_RENDERER, "webgl")):
            with self.subTest(query=query, preferences=preferences), \
                    marionette.Firefox(self.display, preferences) as firefox:
                firefox.navigate("file://%s?%s" % (PAGE, query))
                size = shown_size(firefox)
                kit.poll_until_drawn(lambda: kit.read_png(firefox.screenshot()).image(), size, seed, palette,
                                     PICTURE_S, "picture 1 of " + query)
                console = firefox.console()
                if console:
                    self.fail("the console of %s holds:\n%s" % (query, console_text(console)))
                # A canvas gives no 2D context once it has a WebGL one.
                self.assertEqual(firefox.evaluate(
                    "return document.querySelector('canvas').getContext('2d') ? '2d' : 'webgl'"), drawn_with)


def main():
    global PAGE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE = os.path.abspath(sys.argv[1])
    kit.use_render_tool(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
