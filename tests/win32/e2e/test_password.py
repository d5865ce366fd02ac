"""The password flow of the full-screen saver from outside, with the stand-in
verifier copied into the prefix's system directory and the password setting
on: what the verifier's answer does, the running flag, modules planted where
a careless loader would look, a verifier that crashes, and a window class or
window that cannot be made."""
import os
import shutil
import time
import unittest

from harness import (DESKTOP_KEY, END_WAIT_S, FULL_SCREEN_TITLE, HOME, REG_DWORD, REG_SZ, SETTLE_S,
                     SPI_SCREENSAVERRUNNING, VERIFIER_KEY, Case, Config, Probe, wait_for, windows_path)

VERIFIER_DIALOG_CLASS = "FenwarthTestVerifier"
VERIFIER_DIALOG_TITLE = "Fenwarth Test Verifier"
HOLD_MS = 8000  # the stand-in's dialog stays up until it is closed, or this long


class PasswordTests(Case):
    def setUp(self):
        super().setUp()
        s = self.session
        s.set_registry("HKCU", DESKTOP_KEY, "ScreenSaveUsePassword", REG_SZ, "1")
        for name in ["Answer", "HoldMs", "Crash", "Calls", "LoadedFrom", "Window"]:
            s.delete_registry("HKCU", VERIFIER_KEY, name)

    def install_verifier(self):
        self.system_copy = os.path.join(self.session.system_dir(), "PASSWORD.CPL")
        self.session.place_file(Config.standin(), self.system_copy)

    def verifier(self, answer, hold_ms=0, crash=0):
        for name, value in [("Answer", answer), ("HoldMs", hold_ms), ("Crash", crash)]:
            self.session.set_registry("HKCU", VERIFIER_KEY, name, REG_DWORD, value)

    def calls(self):
        return self.session.dword("HKCU", VERIFIER_KEY, "Calls") or 0

    def running_flags(self, process):
        """The running-flag values the saver set, in order."""
        return [c.args[1] for c in process.calls("SystemParametersInfoA") if c.args[0] == SPI_SCREENSAVERRUNNING]

    def answer_through_the_dialog(self, typed):
        """A key opens the verifier's dialog; the user types and closes it."""
        s = self.session
        s.xdo("key", "space")
        wait_for("the verifier's dialog", lambda: s.probe.find(VERIFIER_DIALOG_TITLE, VERIFIER_DIALOG_CLASS))
        wait_for("the X focus on the verifier's dialog", lambda: s.focus_name() == VERIFIER_DIALOG_TITLE)
        s.xdo("type", typed)
        s.xdo("key", "alt+F4")
        wait_for("the verifier's dialog to go",
                 lambda: not s.probe.find(VERIFIER_DIALOG_TITLE, VERIFIER_DIALOG_CLASS))

    def test_wrong_password_keeps_it_running_and_the_right_one_ends_it(self):
        self.install_verifier()
        self.verifier(answer=0, hold_ms=HOLD_MS)
        process, hwnd = self.session.start_full_screen()
        self.answer_through_the_dialog("wrong")
        time.sleep(SETTLE_S)
        self.assertTrue(process.alive(), f"the saver ended after a wrong password (status {process.wait(0)})")
        self.assertEqual(self.session.probe.find(FULL_SCREEN_TITLE), hwnd, "the saver window after a wrong password")
        self.assertEqual(self.calls(), 1, "verifier calls after one close request")
        self.verifier(answer=1, hold_ms=HOLD_MS)
        wait_for("the X focus back on the saver", lambda: self.session.focus_name() == FULL_SCREEN_TITLE)
        self.answer_through_the_dialog("right")
        self.assertEqual(self.session.end_status(process), 0, "exit status after the right password")
        self.assertEqual(self.calls(), 2, "verifier calls")
        loaded_from = self.session.registry_value("HKCU", VERIFIER_KEY, "LoadedFrom")
        text = bytes.fromhex(loaded_from[1]).rstrip(b"\0").decode("latin-1").lower()
        self.assertEqual(text, r"c:\windows\system32\password.cpl", "the verifier copy that was called")
        self.assertEqual(self.running_flags(process), [1, 0], "running flag set at start, cleared at the end")

    def test_input_while_the_dialog_is_up_opens_no_second_one(self):
        self.install_verifier()
        self.verifier(answer=0, hold_ms=1500)
        process, _ = self.session.start_full_screen()
        self.session.move_pointer(*HOME)
        self.session.xdo("key", "space")
        wait_for("the verifier's dialog", lambda: self.session.probe.find(VERIFIER_DIALOG_TITLE, VERIFIER_DIALOG_CLASS))
        # Over the saver, away from the dialog at the top left.
        self.session.xdo("mousemove", 700, 600, "click", 1, "mousemove", 900, 700, "click", 3)
        wait_for("the dialog's hold to end", lambda: not self.session.probe.find(VERIFIER_DIALOG_TITLE,
                                                                                VERIFIER_DIALOG_CLASS), timeout=5)
        time.sleep(SETTLE_S)
        self.assertEqual(self.calls(), 1, "verifier calls after input during the dialog")
        self.assertTrue(process.alive(), f"the saver ended (status {process.wait(0)})")

    def plant(self, probe_too=False):
        """A copy of the saver in a folder of its own with a planted PASSWORD.CPL
        and MPR.DLL beside it, and a current directory holding the same."""
        app, current = self.session.scratch_dir(), self.session.scratch_dir()
        planted = Config.e2e("planted.dll")
        for folder in (app, current):
            for name in ("PASSWORD.CPL", "MPR.DLL"):
                shutil.copyfile(planted, os.path.join(folder, name))
        shutil.copyfile(Config.scr(), os.path.join(app, "FENWARTH.SCR"))
        if probe_too:
            shutil.copyfile(Config.e2e("probe.exe"), os.path.join(app, "probe.exe"))
        return app, current

    @staticmethod
    def traces(*folders):
        return sorted(name for folder in folders for name in os.listdir(folder) if name.endswith(".loaded"))

    def test_planted_modules_are_never_loaded(self):
        self.install_verifier()
        self.verifier(answer=1)
        app, current = self.plant(probe_too=True)
        native_mpr = {"WINEDLLOVERRIDES": "mpr=n,b;mscoree,mshtml="}
        scr = os.path.join(app, "FENWARTH.SCR")
        process, _ = self.session.start_full_screen(scr=scr, cwd=current)
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status with the password right")
        self.assertEqual(self.calls(), 1, "calls of the system directory's verifier")
        change = self.session.saver("/a", scr=scr, cwd=current, env=native_mpr)
        self.assertEqual(self.session.end_status(change, END_WAIT_S * 2), 0, "exit status of /a")
        self.assertEqual(self.traces(app, current), [], "planted modules loaded by FENWARTH.SCR")
        # The control: a program that loads by bare name, run from the same
        # folder, does pick up what was planted there.
        careless = Probe(dict(self.session.env, **native_mpr), cwd=current, path=os.path.join(app, "probe.exe"))
        try:
            for name in ("PASSWORD.CPL", "MPR.DLL"):
                path = careless.ask("load", name)["path"]
                self.assertEqual(path.lower(), windows_path(os.path.join(app, name)).lower(), f"{name} found by a bare name")
        finally:
            careless.close()
        self.assertEqual(self.traces(app), ["MPR.DLL.loaded", "PASSWORD.CPL.loaded"], "traces of the control's loads")

    def test_without_a_system_verifier_the_first_key_ends_it(self):
        app, current = self.plant()
        process, _ = self.session.start_full_screen(scr=os.path.join(app, "FENWARTH.SCR"), cwd=current)
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status after the first key")
        self.assertEqual(self.running_flags(process), [], "running-flag calls without a verifier")
        self.assertEqual(self.traces(app, current), [], "planted modules loaded by FENWARTH.SCR")
        # The control: the current directory is where a bare name is found
        # when the system directory has none.
        careless = Probe(self.session.env, cwd=current)
        try:
            path = careless.ask("load", "PASSWORD.CPL")["path"]
        finally:
            careless.close()
        self.assertEqual(path.lower(), windows_path(os.path.join(current, "PASSWORD.CPL")).lower(),
                         "PASSWORD.CPL found by a bare name from the current directory")

    def test_a_crashing_verifier_ends_it_through_the_guard(self):
        self.install_verifier()
        self.verifier(answer=1, crash=1)
        before = {w["hwnd"] for w in self.session.probe.windows() if w["visible"]}
        process, _ = self.session.start_full_screen()
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process, END_WAIT_S * 2), 1,
                         "exit status after the verifier's access violation: SetScreenSaverRunning(0)'s result")
        time.sleep(SETTLE_S)
        after = [w for w in self.session.probe.windows() if w["visible"] and w["hwnd"] not in before]
        self.assertEqual(after, [], "windows left up after the crash (a crash dialog?)")
        self.assertTrue(process.calls("UnhandledExceptionFilter"), "the guard handed the exception to the filter")
        self.assertEqual(self.running_flags(process), [1, 0], "running flag set at start, cleared by the guard")

    def test_a_failed_registration_or_creation_unloads_the_verifier(self):
        # Registration: a verifier of ours takes the class name first, from its
        # DllMain. Creation: a system-wide hook of ours refuses the window.
        for failing in ["RegisterClassA", "CreateWindowExA"]:
            with self.row(failing=failing):
                undo_mark = len(self.session.undo)
                try:
                    self.check_failed_start(failing)
                finally:
                    self.session.undo_since(undo_mark)

    def check_failed_start(self, failing):
        s = self.session
        system_copy = os.path.join(s.system_dir(), "PASSWORD.CPL")
        trace_dir = s.scratch_dir()
        if failing == "RegisterClassA":
            s.place_file(Config.e2e("class-squatter.dll"), system_copy)
        else:
            s.place_file(Config.standin(), system_copy)
            hook = windows_path(Config.e2e("refusing-hook.dll"))
            self.assertTrue(s.probe.ask("refuse", "on", hook)["hooked"], "the refusing hook installed")
            s.undo.append(lambda: s.probe.ask("refuse", "off"))
        process = s.saver("/s", env={"FENWARTH_E2E_TRACE_DIR": windows_path(trace_dir)})
        status = s.end_status(process)
        trace = [c for c in process.trace() if c.function in ("LoadLibraryExA", "LoadLibraryA", "FreeLibrary",
                                                               "RegisterClassA", "CreateWindowExA",
                                                               "SystemParametersInfoA")]
        shown = f"(status {status}) {trace}"
        if failing == "CreateWindowExA":
            self.assertTrue(os.listdir(trace_dir), "the hook refused no window in the saver")
        loads = [c for c in trace if c.function.startswith("LoadLibrary") and c.texts[0] and
                 c.texts[0].upper().endswith("PASSWORD.CPL")]
        self.assertEqual(len(loads), 1, f"PASSWORD.CPL loads: {shown}")
        # The saver's call is the last: the squatter's own registration comes first.
        failures = [c for c in trace if c.function == failing][-1:]
        self.assertEqual([c.result for c in failures], [0], f"result of the saver's {failing}: {shown}")
        after = trace[trace.index(failures[-1]):]
        self.assertTrue([c for c in after if c.function == "FreeLibrary" and c.args[0] == loads[0].result],
                        f"the verifier ({loads[0].result:#x}) freed after the failed {failing}: {shown}")
        self.assertEqual(self.running_flags(process), [1, 0], f"running flag: {shown}")
        cleared = [c.args[1] for c in after if c.function == "SystemParametersInfoA" and
                   c.args[0] == SPI_SCREENSAVERRUNNING]
        self.assertEqual(cleared, [0], f"running flag after the failed {failing}: {shown}")

if __name__ == "__main__":
    unittest.main()
