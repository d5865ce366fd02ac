"""What the end-to-end tests stand on: the real FENWARTH.SCR started as its own
Wine process on one of the private displays of tools/test-env, real X input
through xdotool, the probe program for what only a Win32 program can see, and a
relay trace of the saver's calls into the platform for what happens inside it.

Every process started here is stopped by its pid, every file put into the
prefix and every registry value set is put back, also when a test fails; when
the whole run is killed, the next session or Win32 test program on the prefix
does it (Journal).
Waits are bounded; a failed wait names what it waited for.
"""
import contextlib
import itertools
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from processes import (SAVER_CLASS, WAIT_S, Config, Host, Probe, SpawnedProcess, WineProcess, stop_orphan, wait_for,
                       windows_path)
from screenshots import screenshot

FULL_SCREEN_TITLE = "Screen Saver"
PREVIEW_TITLE = "Preview"
CONFIGURE_TITLE = "Fenwarth ! - Screen saver"
CONFIGURE_TITLE_FR = "Economiseur d'\u00e9cran"
DIALOG_CLASS = "#32770"

WM_SETTEXT, WM_CLOSE, WM_KEYDOWN, WM_SYSCOMMAND = 0x000C, 0x0010, 0x0100, 0x0112
SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW, SC_SCREENSAVE = 0xF060, 0xF040, 0xF050, 0xF140
SPI_SCREENSAVERRUNNING = 0x61
IDOK = 1
REG_SZ, REG_DWORD = 1, 4
FULL_SCREEN_STYLE = 0x96000000   # WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
WS_EX_TOPMOST = 0x8
SYSPAL_STATIC, SYSPAL_NOSTATIC = 1, 2
INFINITE = 0xFFFFFFFF
PAUSE_MIN_MS = 10000   # a rendering thread's pause after each picture: a wait of at least this

HOME = (500, 400)      # where the pointer rests when a saver starts (on the primary)
END_WAIT_S = 8.0       # seconds a saver gets to end after the input that ends it
SETTLE_S = 0.6         # seconds to let input that must change nothing reach the saver

# The platform calls whose arguments the tests read from the relay trace; the
# kernel's and the registry's entry points may sit in kernelbase under Wine.
RELAY_FUNCTIONS = [
    "user32.DefWindowProcA", "user32.SystemParametersInfoA", "user32.RegisterClassA",
    "user32.CreateWindowExA", "user32.FindWindowA", "user32.SetForegroundWindow",
    "user32.SetSysColors", "user32.DialogBoxParamA", "user32.DialogBoxIndirectParamA",
    "gdi32.SetSystemPaletteUse", "gdi32.RealizePalette", "gdi32.CreateDIBSection", "user32.SetTimer",
    "advapi32.RegOpenKeyA", "advapi32.RegQueryValueExA", "kernelbase.RegQueryValueExA",
    "kernel32.LoadLibraryA", "kernel32.LoadLibraryExA", "kernelbase.LoadLibraryA", "kernelbase.LoadLibraryExA",
    "kernel32.FreeLibrary", "kernelbase.FreeLibrary",
    "kernel32.UnhandledExceptionFilter", "kernelbase.UnhandledExceptionFilter",
    "kernel32.WaitForSingleObject", "kernelbase.WaitForSingleObject",
]
WINE_DEBUG_KEY = r"Software\Wine\Debug"
X11_DRIVER_KEY = r"Software\Wine\X11 Driver"
DESKTOP_KEY = r"Control Panel\Desktop"
VERIFIER_KEY = r"Software\Fenwarth Tests\Verifier"


class Journal:
    """The changes made to a prefix, one line each, written before each is
    made: the journal of the Win32 test programs too (its lines are described
    in tests/win32/support/prefix_changes.h; test_journal.py holds the two
    writers to them), so that whichever session or program comes next on the
    prefix puts back what an interrupted run left (a CTest timeout): registry
    values, files, processes."""

    def __init__(self, prefix):
        self.path = os.path.join(prefix, "drive_c", "fenwarth-test-journal.txt")
        try:
            with open(self.path, encoding="latin-1", newline="\n") as f:
                text = f.read()
        except OSError:
            text = ""
        # A last line without its end was cut short by a kill.
        self.entries = [line.split("\t") for line in text.split("\n")[:-1]]

    def add(self, entry):
        self.entries.append(entry)
        self._write()
        return entry

    def remove(self, entry):
        if entry in self.entries:
            self.entries.remove(entry)
            self._write()

    def _write(self):
        if not self.entries:
            if os.path.exists(self.path):
                os.unlink(self.path)
            return
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="latin-1", newline="\n") as f:
            f.writelines("\t".join(entry) + "\n" for entry in self.entries)
        os.replace(temporary, self.path)


class Session:
    """One display of tools/test-env with its prefix, the probe, and what the
    tests started or changed there, undone by close()."""

    def __init__(self, kind):
        self.kind = kind
        self.display = os.environ.get(f"FENWARTH_DISPLAY_{kind.upper()}")
        self.prefix = os.environ.get(f"FENWARTH_WINEPREFIX_{kind.upper()}")
        if not self.display or not self.prefix:
            raise unittest.SkipTest(f"FENWARTH_DISPLAY_{kind.upper()} is not set: run under tools/test-env "
                                    "(tools/test does) to have the private displays")
        self.env = dict(os.environ, FENWARTH_DISPLAY_KIND=kind, WINEDEBUG="-all")
        self.x_env = dict(os.environ, DISPLAY=self.display)
        self.processes = []
        self.undo = []
        self.journal = Journal(self.prefix)
        for entry in [e for e in self.journal.entries if e[0] == "process"]:
            self.revert(entry)
        self.probe = Probe(self.env)
        self.undo.append(self.probe.close)
        leftovers = list(reversed(self.journal.entries))
        if leftovers:
            print(f"session: undoing {len(leftovers)} changes an interrupted run left in {self.prefix}")
        for entry in leftovers:
            self.revert(entry)
        self.set_registry("HKCU", WINE_DEBUG_KEY, "RelayInclude", REG_SZ, ";".join(RELAY_FUNCTIONS))
        self.screen_size = (self.probe.screen()["width"], self.probe.screen()["height"])

    def close(self):
        self.stop_processes()
        self.undo_since(0)

    def undo_since(self, mark):
        """Undoes the changes made since the undo list had this length, the latest first."""
        while len(self.undo) > mark:
            try:
                self.undo.pop()()
            except Exception as error:  # keep undoing the rest
                print(f"cleanup: {error}")

    def change(self, *fields):
        """Records a change before it is made; it is reverted at close (or by the next session)."""
        entry = self.journal.add([str(f) for f in fields])
        self.undo.append(lambda: self.revert(entry))

    def revert(self, entry):
        kind = entry[0]
        if kind == "value":
            root, key, name, old = entry[1], entry[2], entry[3], entry[4:]
            self.probe.ask("regdel", root, key, name)
            if old != ["-"]:
                self.probe.ask("regset", root, key, name, *old)
        elif kind == "key":  # the probe sets and deletes values only
            subprocess.run([Config.wine_run(), "reg", "delete", f"{entry[1]}\\{entry[2]}", "/f"], env=self.env,
                           timeout=WAIT_S, capture_output=True)
        elif kind == "file":
            path, backup = self.unix_path(entry[1]), entry[2]
            if backup == "-":
                if os.path.exists(path):
                    os.unlink(path)
            elif os.path.exists(self.unix_path(backup)):  # else the file was not replaced yet
                shutil.move(self.unix_path(backup), path)
        elif kind == "process":
            stop_orphan(int(entry[1]), self.prefix)
        self.journal.remove(entry)

    def unix_path(self, dos_path):
        """The file a DOS path of the journal names, each part matched without
        regard to case as Wine matches it."""
        path = os.path.join(self.prefix, "dosdevices", dos_path[:2].lower())
        for part in dos_path[3:].split("\\"):
            names = os.listdir(path) if os.path.isdir(path) else []
            path = os.path.join(path, next((n for n in names if n.lower() == part.lower()), part))
        return path

    # Processes.
    def track(self, process):
        process.journal_entry = self.journal.add(["process", str(process.popen.pid)])
        self.processes.append(process)
        return process

    def start(self, program, *args, relay=True, cwd=None, env=None):
        return self.track(WineProcess(self, program, args, relay, cwd, env))

    def spawn(self, command_tail, cwd=None):
        """FENWARTH.SCR with exactly this command-line tail, started by the probe
        (which ends it, if need be, when the probe ends)."""
        line = f'"{windows_path(Config.scr())}"' + (" " + command_tail if command_tail else "")
        process = SpawnedProcess(self.probe, line, cwd)
        self.processes.append(process)
        return process

    def host(self, size=None):
        return self.track(Host(self, size))

    def saver(self, *args, **options):
        return self.start(options.pop("scr", Config.scr()), *args, **options)

    def stop_processes(self, since=0):
        """Stops the processes started since the given count, the latest first."""
        for process in reversed(self.processes[since:]):
            process.stop()
            process.remove_log()
            if getattr(process, "journal_entry", None):
                self.journal.remove(process.journal_entry)
        del self.processes[since:]

    # Registry, with the old value put back at close.
    def registry_value(self, root, key, name):
        answer = self.probe.ask("regget", root, key, name)
        return [answer["type"], answer["data"]] if answer["exists"] else None

    def set_registry(self, root, key, name, value_type, value):
        """value: an int for REG_DWORD, else text stored with its NUL."""
        self.change("value", root, key, name, *(self.registry_value(root, key, name) or ["-"]))
        if value_type == REG_DWORD:
            data = int(value).to_bytes(4, "little").hex()
        else:
            data = (value.encode("latin-1") + b"\0").hex()
        self.probe.ask("regset", root, key, name, value_type, data)

    def delete_registry(self, root, key, name):
        """Deletes the value until close, also when a program writes it meanwhile."""
        self.change("value", root, key, name, *(self.registry_value(root, key, name) or ["-"]))
        self.probe.ask("regdel", root, key, name)

    def dword(self, root, key, name):
        value = self.registry_value(root, key, name)
        return int.from_bytes(bytes.fromhex(value[1]), "little") if value and value[0] == 4 else None

    # Files in the prefix, removed (or put back) at close.
    def system_dir(self):
        return os.path.join(self.prefix, "drive_c", "windows", "system32")

    def place_file(self, source, destination):
        backup = None
        if os.path.exists(destination):
            backup = next(f"{destination}.fenwarth-test-{n}" for n in itertools.count(1)
                          if not os.path.exists(f"{destination}.fenwarth-test-{n}"))
        self.change("file", windows_path(destination), windows_path(backup) if backup else "-")
        if backup:
            shutil.move(destination, backup)
        shutil.copyfile(source, destination)

    def scratch_dir(self):
        path = tempfile.mkdtemp(prefix="fenwarth-e2e-")
        self.undo.append(lambda: shutil.rmtree(path, ignore_errors=True))
        return path

    # X input and output.
    def xdo(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.x_env, check=True, timeout=WAIT_S,
                       stdout=subprocess.DEVNULL)

    def focus_name(self):
        done = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=self.x_env, timeout=WAIT_S,
                              capture_output=True, encoding="utf-8", errors="replace")
        return done.stdout.strip()

    def move_pointer(self, x, y):
        """Moves the X pointer and waits until Wine reports it there."""
        self.xdo("mousemove", x, y)
        wait_for(f"the cursor at ({x}, {y})", lambda: self.probe.screen()["cursor"] == [x, y])

    def screenshot(self):
        return screenshot(self.x_env, WAIT_S)

    def complete_picture(self, process, timeout, monitors=1, seen=None):
        """The screen once the saver's first picture is complete on every
        monitor, or None after the timeout. A picture is complete when its
        rendering thread begins its pause (pauses()); what it drew may reach
        the X server a moment later, so the screen is taken until it stops
        changing. seen(image), if given, sees every screenshot on the way."""
        deadline = time.monotonic() + timeout
        while len(pauses(process)) < monitors:
            if time.monotonic() >= deadline or not process.alive():
                return None
            if seen:
                seen(self.screenshot())
            else:
                time.sleep(0.2)
        previous = None
        while time.monotonic() < deadline:
            image = self.screenshot()
            if seen:
                seen(image)
            if image == previous:
                return image
            previous = image
        return None

    # The saver.
    def saver_windows(self):
        return [w for w in self.probe.windows() if w["class"] == SAVER_CLASS]

    def start_full_screen(self, *args, **options):
        """FENWARTH.SCR /s, once its window is up and has the X focus (so input reaches it)."""
        process = self.saver(*(args or ("/s",)), **options)
        return process, self.full_screen_window(process)

    def full_screen_window(self, process):
        """The saver's full-screen window, once it is up and has the X focus."""
        hwnd = wait_for("the full-screen saver window",
                        lambda: self.probe.find(FULL_SCREEN_TITLE) or (not process.alive() and "ended"))
        if hwnd == "ended":
            raise AssertionError(f"FENWARTH.SCR {' '.join(process.args)} ended at once with {process.wait(0)}")
        wait_for("the X focus on the saver", lambda: self.focus_name() == FULL_SCREEN_TITLE)
        return hwnd

    def configure_box(self, process, caption=CONFIGURE_TITLE):
        """The saver's configure box once it is shown, or "ended with STATUS" if
        the saver ended first. FindWindow sees the box as soon as it is made,
        before its controls; it is shown once they all exist."""
        def box():
            hwnd = self.probe.find(caption, DIALOG_CLASS)
            if hwnd and self.probe.info(hwnd).get("visible"):
                return hwnd
            return not process.alive() and f"ended with {process.wait(0)}"
        return wait_for(f"the configure box {caption!r} shown", box)

    def preview_window(self, host, process):
        """The saver's preview window, once it is up and shown in the host."""
        def child():
            if not process.alive():
                return f"ended with {process.wait(0)}"
            # Visible: a window under creation is listed before it is shown.
            found = [c for c in self.probe.info(host.hwnd)["children"] if c["class"] == SAVER_CLASS and c["visible"]]
            return found[0]["hwnd"] if found else None
        hwnd = wait_for("the preview window in the host", child)
        if not isinstance(hwnd, int):
            raise AssertionError(f"FENWARTH.SCR {' '.join(process.args)} {hwnd} before its window was up")
        return hwnd

    def end_status(self, process, timeout=END_WAIT_S):
        status = process.wait(timeout)
        if status is None:
            raise AssertionError(f"FENWARTH.SCR {' '.join(process.args)} still runs {timeout} s after it "
                                 "should have ended")
        return status


def pauses(process):
    """The first pause of each of the saver's rendering threads so far, from
    its relay trace: a wait of PAUSE_MIN_MS or more, which a thread begins
    once its picture is drawn whole (the cycling thread's waits are of 1 ms,
    the rendering thread's start of 5)."""
    first = {}
    for call in process.calls("WaitForSingleObject", so_far=True):
        timeout = call.args[1] if len(call.args) > 1 else None
        if timeout is not None and PAUSE_MIN_MS <= timeout != INFINITE:
            first.setdefault(call.thread, call)
    return list(first.values())


class Case(unittest.TestCase):
    """A test case on one display; the session is shared by the module's tests."""
    kind = "truecolor"
    session = None

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.kind)

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()

    def setUp(self):
        left = self.session.saver_windows()
        self.assertEqual(left, [], "saver windows left by an earlier test")
        self.undo_mark = len(self.session.undo)

    def tearDown(self):
        self.session.stop_processes()
        self.session.undo_since(self.undo_mark)

    @contextlib.contextmanager
    def row(self, **parameters):
        """A sub-test for one row of a table; what the row started is stopped after it."""
        mark = len(self.session.processes)
        with self.subTest(**parameters):
            try:
                yield
            finally:
                self.session.stop_processes(mark)

    def assertFullScreenWindow(self, hwnd, rect):
        """The saver's full-screen window: a topmost popup over rect, with neither parent nor owner."""
        info = self.session.probe.info(hwnd)
        self.assertEqual((info["class"], info["title"]), (SAVER_CLASS, FULL_SCREEN_TITLE), "class and title")
        self.assertEqual(hex(info["style"]), hex(FULL_SCREEN_STYLE), "style")
        self.assertEqual(info["exstyle"] & WS_EX_TOPMOST, WS_EX_TOPMOST, f"extended style {info['exstyle']:#x}")
        self.assertEqual(info["rect"], list(rect), "window rectangle")
        self.assertEqual((info["parent"], info["owner"]), (0, 0), "parent and owner")

    def assertCalled(self, process, function, *args, what=""):
        """The trace holds a call of function whose first arguments are args (None: any)."""
        calls = process.calls(function)
        matching = [c for c in calls if all(w is None or w == g for w, g in zip(args, c.args))]
        self.assertTrue(matching, f"{what}: wanted a call {function}{args}, got {calls}")
        return matching
