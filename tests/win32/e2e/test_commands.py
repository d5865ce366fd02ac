"""The command line and the exit status, row by row, on the real FENWARTH.SCR
(and a few rows on FENFLOW.SCR).

Tails that wine would quote (a tab, two blanks) or re-encode (bytes of 128 and
above) are started by the probe with an exact command line; the others through
wine-run, with a relay trace that shows which windows the run made."""
import unittest

from harness import (CONFIGURE_TITLE, CONFIGURE_TITLE_FR, END_WAIT_S, FULL_SCREEN_TITLE, IDOK,
                     PREVIEW_TITLE, SC_CLOSE, WM_CLOSE, WM_SYSCOMMAND, Case, Config, wait_for)

DEAD_WINDOW = 0x7FFF0  # a window number no window has in a fresh session
FRENCH = {"LC_ALL": "fr_FR.UTF-8", "LANG": "fr_FR.UTF-8"}
FRENCH_TEXT = "Il n'y a rien \u00e0 configurer !"


def status_of(code):
    """What wine reports for an exit code: the code modulo 256 (-1 is 255)."""
    return code % 256


class CommandLineCase(Case):
    def run_tail(self, tail, **options):
        """Starts FENWARTH.SCR with this command-line tail, exactly."""
        exact = "\t" in tail or "  " in tail or any(ord(c) > 127 for c in tail) or options.pop("exact", False)
        if exact:
            return self.session.spawn(tail)
        return self.session.saver(*tail.split(), **options)

    def assertNoWindowMade(self, process, tail):
        created = process.calls("CreateWindowExA")
        self.assertEqual(created, [], f"windows created by {tail!r}")

    def end_dialog(self, dialog, ending):
        session = self.session
        wait_for("the X focus on the configure box", lambda: session.focus_name() in (CONFIGURE_TITLE, CONFIGURE_TITLE_FR))
        if ending == "click OK":
            left, top, right, bottom = session.probe.ask("dlgitem", dialog, IDOK)["rect"]
            session.xdo("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        elif ending == "Escape":
            session.xdo("key", "Escape")
        elif ending == "key Return":
            session.xdo("key", "Return")
        elif ending == "Alt+F4":
            session.xdo("key", "alt+F4")
        elif ending == "close box":
            # What the title bar's close box sends.
            session.probe.ask("post", dialog, WM_SYSCOMMAND, SC_CLOSE, 0)
        else:
            raise AssertionError(f"no such ending {ending}")


class CommandLineTests(CommandLineCase):
    def test_full_screen_switches(self):
        for tail in ["/s", "-S", "s", "/S anything after the letter"]:
            with self.row(tail=tail):
                process = self.run_tail(tail)
                hwnd = wait_for(f"the full-screen window of {tail!r}", lambda: self.session.probe.find(FULL_SCREEN_TITLE))
                wait_for("the X focus on the saver", lambda: self.session.focus_name() == FULL_SCREEN_TITLE)
                self.session.xdo("key", "space")
                self.assertEqual(self.session.end_status(process), 0, f"exit status of {tail!r} after a key")
                self.assertFalse(self.session.probe.info(hwnd)["exists"], "the window outlived its process")

    def test_preview_switches_with_a_live_window(self):
        for pattern in ["/p {host}", "/l {host}", "/p{host}", "-P {host}", "/L  {host}", "p{host}x"]:
            with self.row(tail=pattern):
                host = self.session.host()
                tail = pattern.format(host=host.hwnd)
                process = self.run_tail(tail)
                child = self.session.preview_window(host, process)
                self.assertEqual(self.session.probe.info(child)["title"], PREVIEW_TITLE, f"title of the preview of {tail!r}")
                self.session.probe.ask("post", host.hwnd, WM_CLOSE, 0, 0)
                self.assertEqual(self.session.end_status(process), 0, f"exit status of {tail!r} once its parent went")

    def test_configure_box(self):
        # (tail, environment, how it is ended, status wanted, caption wanted, owned by the foreground window)
        rows = [
            ("", None, "click OK", 1, CONFIGURE_TITLE, False),
            ("/c", None, "Escape", 0, CONFIGURE_TITLE, True),
            ("/c:904", None, "close box", 0, CONFIGURE_TITLE, True),
            ("-C anything", None, "key Return", 1, CONFIGURE_TITLE, True),
            ("/c", FRENCH, "click OK", 1, CONFIGURE_TITLE_FR, True),
            ("", FRENCH, "close box", 0, CONFIGURE_TITLE_FR, False),
            ("c", None, "Alt+F4", 0, CONFIGURE_TITLE, True),
        ]
        for tail, env, ending, wanted, caption, owned in rows:
            with self.row(tail=tail, french=env is not None, ending=ending):
                host = self.session.host()
                wait_for("the host in the foreground", lambda: self.session.probe.screen()["foreground"] == host.hwnd)
                process = self.session.saver(*tail.split(), env=env)
                dialog = self.session.configure_box(process, caption)
                self.assertIsInstance(dialog, int, f"the configure box of {tail!r}")
                info = self.session.probe.info(dialog)
                self.assertEqual(info["owner"], host.hwnd if owned else 0, f"owner of the box of {tail!r}")
                if env is FRENCH:
                    texts = [c["title"] for c in info["children"]]
                    self.assertIn(FRENCH_TEXT, texts, "texts of the French box")
                self.end_dialog(dialog, ending)
                self.assertEqual(self.session.end_status(process), wanted, f"exit status of {tail!r} after {ending}")
                self.session.probe.ask("post", host.hwnd, WM_CLOSE, 0, 0)

    def test_password_change_ends_with_zero(self):
        host = self.session.host()
        for tail in ["/a", "/a:904", f"/a {DEAD_WINDOW}", f"/a {host.hwnd}", f"-A{host.hwnd}", "/a zz"]:
            with self.row(tail=tail):
                process = self.run_tail(tail)
                self.assertEqual(self.session.end_status(process, END_WAIT_S * 2), 0, f"exit status of {tail!r}")
                self.assertNoWindowMade(process, tail)
                loads = [c for c in process.calls("LoadLibraryA", "LoadLibraryExA") if c.texts[0] and
                         c.texts[0].upper().endswith("MPR.DLL")]
                self.assertTrue(loads, f"{tail!r} loaded no MPR.DLL; calls: {process.calls('LoadLibraryA', 'LoadLibraryExA')}")
                self.assertTrue(all("\\" in c.texts[0] for c in loads),
                                f"MPR.DLL loaded by a bare name: {loads}")


class FlowCommandLine(CommandLineCase):
    """FENFLOW.SCR takes the same switches and shows the same configure box."""

    def test_modes_and_statuses(self):
        # (tail, status wanted, whether the configure box shows, ended with Escape)
        for tail, wanted, box in [("/c", 0, True), ("", 0, True), ("/a", 0, False), ("/p 0", -1, False),
                                  ("/x", -1, False)]:
            with self.row(tail=tail):
                process = self.session.saver(*tail.split(), scr=Config.flow_scr())
                if box:
                    self.assertIsInstance(self.session.configure_box(process), int, f"the configure box of {tail!r}")
                    self.end_dialog(None, "Escape")
                self.assertEqual(self.session.end_status(process, END_WAIT_S * 2), status_of(wanted),
                                 f"exit status of FENFLOW.SCR {tail!r}")


class BadInput(CommandLineCase):
    """Switches the saver does not take, and previews without a valid window."""

    def test_previews_without_a_valid_window_end_with_minus_one(self):
        host = self.session.host()
        for tail in ["/p", "/p 0", "/p 00", f"/p {DEAD_WINDOW}", f"/p:{host.hwnd}", f"/l -{host.hwnd}",
                     f"/p 0x{host.hwnd:x}", "/p +5"]:
            with self.row(tail=tail):
                process = self.run_tail(tail)
                self.assertEqual(self.session.end_status(process), status_of(-1), f"exit status of {tail!r}")
                self.assertNoWindowMade(process, tail)
                self.assertEqual(self.session.probe.info(host.hwnd)["children"], [], "children of the host")

    def test_unrecognised_switches_end_with_minus_one(self):
        # "\u00e9s": the C runtime's own tail would skip the first byte and run the saver.
        for tail in ["/x", "/?", "/\t", "/\u00e9", "\u00e9s", "/\u20ac", "1", "/\x7f", "-/-x"]:
            with self.row(tail=tail):
                process = self.run_tail(tail, exact=True)
                self.assertEqual(self.session.end_status(process), status_of(-1), f"exit status of {tail!r}")


if __name__ == "__main__":
    unittest.main()
