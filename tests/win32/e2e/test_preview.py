"""The preview (/p with a window number) seen from outside, in the preview host:
the child's place and size, what it hands up to its parent, what it ignores,
and how it ends.

Under Wine 8 a child window drawn by another process shows nowhere on the
screen, so the drawing is seen in a preview whose parent is the desktop."""
import time
import unittest

from harness import (PREVIEW_TITLE, SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW, SC_SCREENSAVE, SETTLE_S,
                     SPI_SCREENSAVERRUNNING, WM_CLOSE, WM_KEYDOWN, WM_SYSCOMMAND, Case, wait_for)
from pictures import PICTURE_WAIT_S, assert_picture_is_render

PREVIEW_STYLE = 0x52000000  # WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN
VK_SPACE = 0x20


class PreviewTests(Case):
    def start(self, size=None):
        host = self.session.host(size)
        process = self.session.saver("/p", host.hwnd)
        return host, process, self.session.preview_window(host, process)

    def end(self, host, process):
        self.session.probe.ask("post", host.hwnd, WM_CLOSE, 0, 0)
        self.assertEqual(self.session.end_status(process), 0, "exit status once the host's window went")

    def assertRuns(self, process, after):
        time.sleep(SETTLE_S)
        self.assertTrue(process.alive(), f"the preview ended after {after} (status {process.wait(0)})")

    def test_child_fills_the_parents_client_area(self):
        for size in [(152, 112), (320, 200), (120, 40)]:
            with self.row(size=size):
                host, process, child = self.start(size)
                parent = self.session.probe.info(host.hwnd)
                origin = parent["origin"]
                self.assertEqual(parent["client"], [0, 0, *size], "the host's client area")
                info = self.session.probe.info(child)
                self.assertEqual((info["title"], hex(info["style"]), info["exstyle"]),
                                 (PREVIEW_TITLE, hex(PREVIEW_STYLE), 0), "title, style and extended style")
                self.assertEqual(info["parent"], host.hwnd, "parent")
                self.assertEqual(info["rect"], [origin[0], origin[1], origin[0] + size[0], origin[1] + size[1]],
                                 f"screen rectangle (the host's client area starts at {origin})")
                self.end(host, process)
                self.assertEqual(process.calls("RegOpenKeyA"), [], "a preview reads the password setting")
                running = [c for c in process.calls("SystemParametersInfoA") if c.args[0] == SPI_SCREENSAVERRUNNING]
                self.assertEqual(running, [], "running-flag calls of a preview")

    def test_help_and_context_menu_reach_the_parent(self):
        host, process, child = self.start()
        left, top, right, bottom = self.session.probe.info(child)["rect"]
        x, y = (left + right) // 2, (top + bottom) // 2
        self.session.xdo("mousemove", x, y, "click", 3)
        menus = wait_for("WM_CONTEXTMENU at the host", lambda: host.messages("WM_CONTEXTMENU"))
        self.assertEqual(menus[0]["wparam"], host.hwnd, "wParam of WM_CONTEXTMENU at the host")
        self.assertEqual((menus[0]["lparam"] & 0xFFFF, menus[0]["lparam"] >> 16), (x, y),
                         "lParam of WM_CONTEXTMENU: the click's screen position")
        self.session.probe.ask("help", child)
        helps = wait_for("WM_HELP at the host", lambda: host.messages("WM_HELP"))
        self.assertEqual(helps[0]["wparam"], host.hwnd, "wParam of WM_HELP at the host")
        self.assertEqual(len(menus), 1, f"WM_CONTEXTMENU messages at the host: {menus}")
        self.end(host, process)

    def test_input_does_not_end_it(self):
        host, process, child = self.start()
        left, top, right, bottom = self.session.probe.info(child)["rect"]
        self.session.xdo("mousemove", left + 5, top + 5, "mousemove", right - 5, bottom - 5,
                         "click", 1, "click", 2)
        self.session.probe.ask("post", child, WM_KEYDOWN, VK_SPACE, 0x00390001)
        self.assertRuns(process, "moves, clicks and a key")
        self.assertTrue(self.session.probe.info(child)["exists"], "the preview window went")
        self.end(host, process)

    def test_system_commands_are_passed_on(self):
        host, process, child = self.start()
        commands = [SC_SCREENSAVE, SC_NEXTWINDOW, SC_PREVWINDOW]
        for command in commands:
            self.session.probe.ask("send", child, WM_SYSCOMMAND, command, 0)
        self.assertRuns(process, "system commands")
        self.session.probe.ask("send", child, WM_SYSCOMMAND, SC_CLOSE, 0)
        self.assertEqual(self.session.end_status(process), 0, "exit status after SC_CLOSE")
        passed = [c.args[2] for c in process.calls("DefWindowProcA") if c.args[:2] == [child, WM_SYSCOMMAND]]
        self.assertEqual([hex(c) for c in passed], [hex(c) for c in commands + [SC_CLOSE]],
                         "system commands passed to DefWindowProcA")


class FirstPicture(Case):
    """What the preview draws, seen in a preview whose parent is the desktop."""

    def test_draws_in_its_parent(self):
        screen = self.session.probe.screen()
        process = self.session.saver("/p", screen["desktop"])
        width, height = self.session.screen_size

        def preview():
            found = [w for w in self.session.saver_windows() if w["title"] == PREVIEW_TITLE]
            return found[0]["hwnd"] if found else None
        child = wait_for("the preview window on the desktop", preview)
        self.assertEqual(self.session.probe.info(child)["rect"], [0, 0, width, height], "rectangle on the desktop")
        # The preview is all the screen shows: once its first picture is complete,
        # the picture of its seed, which lies in the ticks around its start.
        complete = self.session.complete_picture(process, PICTURE_WAIT_S)
        ticks_after = self.session.probe.screen()["ticks"]
        self.assertIsNotNone(complete, f"no complete first picture within {PICTURE_WAIT_S} s")
        assert_picture_is_render(complete, (0, 0, width, height), range(screen["ticks"], ticks_after + 1))
        # The desktop stays; a close request ends a preview as any child window.
        self.session.probe.ask("post", child, WM_CLOSE, 0, 0)
        self.assertEqual(self.session.end_status(process), 0, "exit status after WM_CLOSE")


if __name__ == "__main__":
    unittest.main()
