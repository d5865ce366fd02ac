"""The full-screen saver seen from outside: its window, what ends it and what
does not, a second start, and its first picture on the true-colour display."""
import time
import unittest

from harness import (FULL_SCREEN_STYLE, FULL_SCREEN_TITLE, HOME, SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW,
                     SC_SCREENSAVE, SETTLE_S, WM_CLOSE, WM_SYSCOMMAND, Case, wait_for)
from pictures import PICTURE_WAIT_S, assert_picture_is_render


class FullScreenCase(Case):
    def start(self):
        self.session.move_pointer(*HOME)
        return self.session.start_full_screen()

    def end_with_key(self, process):
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status after a key")

    def assertRuns(self, process, after):
        time.sleep(SETTLE_S)
        self.assertTrue(process.alive(), f"the saver ended after {after} (status {process.wait(0)})")


class FullScreenTests(FullScreenCase):
    def test_window_is_a_topmost_popup_of_screen_size(self):
        process, hwnd = self.start()
        self.assertFullScreenWindow(hwnd, (0, 0, *self.session.screen_size))
        self.assertEqual(self.session.probe.screen()["foreground"], hwnd, "foreground window")
        self.end_with_key(process)

    def test_movement_of_more_than_four_pixels_ends_it(self):
        process, _ = self.start()
        x, y = HOME
        self.session.move_pointer(x + 3, y + 1)
        self.assertRuns(process, "a move of (3, 1)")
        self.session.move_pointer(x + 4, y + 1)
        self.assertEqual(self.session.end_status(process), 0, "exit status after a further move of (1, 0)")

    def test_input_that_ends_it(self):
        x, y = HOME
        rows = [
            ("key a", ["key", "a"]),
            ("key Shift", ["key", "shift"]),
            ("key F10 (a system key)", ["key", "F10"]),
            ("Alt+x", ["key", "alt+x"]),
            ("left click", ["click", 1]),
            ("right click", ["click", 3]),
            ("middle click", ["click", 2]),
            ("move of (-3, -2)", ["mousemove", x - 3, y - 2]),
            ("move of (0, 5)", ["mousemove", x, y + 5]),
        ]
        for name, command in rows:
            with self.row(input=name):
                process, _ = self.start()
                self.session.xdo(*command)
                self.assertEqual(self.session.end_status(process), 0, f"exit status after {name}")

    def test_title_cannot_be_changed_from_outside(self):
        process, hwnd = self.start()
        for verb in ["settext", "sendtext"]:
            answer = self.session.probe.ask(verb, hwnd, "Changed from outside")
            self.assertEqual(answer["title"], FULL_SCREEN_TITLE, f"title after {verb}")
        self.assertEqual(self.session.probe.find(FULL_SCREEN_TITLE), hwnd, "the saver found by its title")
        self.assertRuns(process, "the title changes")
        self.end_with_key(process)

    def test_second_start_returns_zero_and_makes_nothing(self):
        first, hwnd = self.start()
        second = self.session.saver("/s")
        self.assertEqual(self.session.end_status(second), 0, "exit status of the second /s")
        for function in ["RegisterClassA", "CreateWindowExA", "RegOpenKeyA", "RegQueryValueExA"]:
            self.assertEqual(second.calls(function), [], f"{function} calls of the second /s")
        self.assertCalled(second, "FindWindowA", what="the second /s looks for the first")
        self.assertCalled(second, "SetForegroundWindow", hwnd, what="the second /s brings the first to the front")
        self.assertEqual([w["hwnd"] for w in self.session.saver_windows()], [hwnd], "saver windows")
        self.assertTrue(first.alive(), "the first saver ended when the second started")
        self.end_with_key(first)

    def test_running_preview_does_not_stop_a_full_screen_start(self):
        host = self.session.host()
        preview = self.session.saver("/p", host.hwnd)
        self.session.preview_window(host, preview)
        process, hwnd = self.start()
        self.assertCalled(process, "CreateWindowExA", None, None, None, FULL_SCREEN_STYLE,
                          what="the full-screen start")
        self.end_with_key(process)
        self.assertTrue(preview.alive(), "the preview ended with the full-screen saver")
        self.session.probe.ask("post", host.hwnd, WM_CLOSE, 0, 0)
        self.assertEqual(self.session.end_status(preview), 0, "exit status of the preview")

    def test_system_commands(self):
        process, hwnd = self.start()
        for command in [SC_SCREENSAVE, SC_NEXTWINDOW, SC_PREVWINDOW]:
            self.session.probe.ask("send", hwnd, WM_SYSCOMMAND, command, 0)
        self.assertRuns(process, "the swallowed system commands")
        self.session.probe.ask("send", hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)
        self.assertEqual(self.session.end_status(process), 0, "exit status after SC_CLOSE")
        passed = [c.args[2] for c in process.calls("DefWindowProcA") if c.args[:2] == [hwnd, WM_SYSCOMMAND]]
        self.assertEqual([hex(c) for c in passed], [hex(SC_CLOSE)], "system commands passed to DefWindowProcA")


class FirstPicture(FullScreenCase):
    """What the full-screen saver draws on the true-colour display."""

    def test_draws_from_the_centre_and_covers_the_screen(self):
        self.session.move_pointer(*HOME)
        ticks_before = self.session.probe.screen()["ticks"]
        process, _ = self.session.start_full_screen()
        width, height = self.session.screen_size
        def first_lit():
            image = self.session.screenshot()
            box = self.lit_box(image)
            return (image, box) if box else None

        image, first = wait_for("the first pixels on the screen", first_lit)
        # Dark parts of a picture are black too, so the first lit pixels need not
        # surround the centre; what shows the spiral is that none has reached the
        # screen's corners yet (a scan from the top would light one first).
        self.assertFalse(self.any_corner_lit(image),
                         f"a corner is lit in the first picture drawn (lit box {first}, screen {width}x{height})")
        complete = self.session.complete_picture(process, PICTURE_WAIT_S)
        ticks_after = self.session.probe.screen()["ticks"]
        self.assertIsNotNone(complete, f"no complete first picture within {PICTURE_WAIT_S} s")
        # Its corners may be dark, so the whole screen is held against the picture
        # of its seed: every pixel, the corners' included, as fenwarth-render draws it.
        seed = assert_picture_is_render(complete, (0, 0, width, height), range(ticks_before, ticks_after + 1))
        print(f"\nfull screen: the picture of seed {seed}, of {ticks_after - ticks_before} ticks")
        self.assertEqual(process.calls("SetSystemPaletteUse") + process.calls("SetSysColors"), [],
                         "palette calls in true-colour mode")
        self.end_with_key(process)

    @staticmethod
    def lit_box(image, step=8):
        xs, ys = [], []
        for y in range(0, image.height, step):
            for x in range(0, image.width, step):
                if any(image.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    @staticmethod
    def any_corner_lit(image, size=64):
        w, h = image.width, image.height
        boxes = [(0, 0), (w - size, 0), (0, h - size), (w - size, h - size)]
        return any(any(image.crop(x, y, size, size).rgb) for x, y in boxes)


if __name__ == "__main__":
    unittest.main()
