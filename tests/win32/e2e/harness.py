"""What the end-to-end tests stand on: the real FENWARTH.SCR started as its own
Wine process on one of the private displays of tools/test-env, real X input
through xdotool, the probe program for what only a Win32 program can see, and a
relay trace of the saver's calls into the platform for what happens inside it.

Every process started here is stopped by its pid, every file put into the
prefix and every registry value set is put back, also when a test fails.
Waits are bounded; a failed wait names what it waited for.
"""
import contextlib
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

SAVER_CLASS = "WindowsScreenSaverClass"
FULL_SCREEN_TITLE = "Screen Saver"
PREVIEW_TITLE = "Preview"
CONFIGURE_TITLE = "Fenwarth ! - Screen saver"
CONFIGURE_TITLE_FR = "Economiseur d'\u00e9cran"
DIALOG_CLASS = "#32770"

WM_SETTEXT, WM_CLOSE, WM_KEYDOWN, WM_SYSCOMMAND = 0x000C, 0x0010, 0x0100, 0x0112
SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW, SC_SCREENSAVE = 0xF060, 0xF040, 0xF050, 0xF140
SPI_SCREENSAVERRUNNING = 0x61
IDOK = 1

WAIT_S = 10.0          # seconds for anything that should happen "at once" under load
END_WAIT_S = 5.0       # seconds a saver gets to end after the input that ends it
SETTLE_S = 0.6         # seconds to let input that must change nothing reach the saver

# The platform calls whose arguments the tests read from the relay trace; the
# kernel's and the registry's entry points may sit in kernelbase under Wine.
RELAY_FUNCTIONS = [
    "user32.DefWindowProcA", "user32.SystemParametersInfoA", "user32.RegisterClassA",
    "user32.CreateWindowExA", "user32.FindWindowA", "user32.SetForegroundWindow",
    "user32.SetSysColors", "user32.DialogBoxParamA", "user32.DialogBoxIndirectParamA",
    "gdi32.SetSystemPaletteUse", "gdi32.RealizePalette",
    "advapi32.RegOpenKeyA", "advapi32.RegQueryValueExA", "kernelbase.RegQueryValueExA",
    "kernel32.LoadLibraryA", "kernel32.LoadLibraryExA", "kernelbase.LoadLibraryA", "kernelbase.LoadLibraryExA",
    "kernel32.FreeLibrary", "kernelbase.FreeLibrary",
    "kernel32.UnhandledExceptionFilter", "kernelbase.UnhandledExceptionFilter",
]
WINE_DEBUG_KEY = r"Software\Wine\Debug"
DESKTOP_KEY = r"Control Panel\Desktop"
VERIFIER_KEY = r"Software\Fenwarth Tests\Verifier"


class Config:
    """Where the programs are; filled by run_e2e.py from its arguments."""
    build_dir = ""
    source_dir = ""

    @classmethod
    def path(cls, *parts):
        return os.path.join(cls.build_dir, *parts)

    @classmethod
    def scr(cls):
        return cls.path("FENWARTH.SCR")

    @classmethod
    def e2e(cls, name):
        return cls.path("tests", "win32", "e2e", name)

    @classmethod
    def standin(cls):
        return cls.path("tests", "win32", "stand-ins", "PASSWORD.CPL")

    @classmethod
    def wine_run(cls):
        return os.path.join(cls.source_dir, "tools", "wine-run")


def windows_path(path):
    """The Windows name of a Unix path: Wine maps / to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(what, check, timeout=WAIT_S, interval=0.05):
    """check() until it gives something true; its value, or AssertionError naming what."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"waited {timeout:.1f} s for {what}; last seen: {value!r}")
        time.sleep(interval)


class Probe:
    """The probe program, kept running: one command out, one JSON line back."""

    def __init__(self, env, cwd=None, path=None):
        self.process = subprocess.Popen(
            [Config.wine_run(), path or Config.e2e("probe.exe")], env=env, cwd=cwd,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            encoding="utf-8", errors="replace")
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self._next("the probe to start", 30)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def _next(self, what, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the probe gave no answer within {timeout} s to {what}") from None
        if line is None:
            raise AssertionError(f"the probe ended while answering {what}")
        return json.loads(line)

    def ask(self, *fields, timeout=WAIT_S):
        command = "\t".join(str(f) for f in fields)
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self._next(command.replace("\t", " "), timeout)
        if "error" in answer:
            raise AssertionError(f"probe: {command!r} -> {answer['error']}")
        return answer

    def close(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            stop_process(self.process)

    # What the tests ask most.
    def find(self, title, class_name=SAVER_CLASS):
        return self.ask("find", class_name, title)["hwnd"]

    def info(self, hwnd):
        return self.ask("info", hwnd)

    def screen(self):
        return self.ask("screen")

    def windows(self):
        return self.ask("windows")["windows"]


def stop_process(popen):
    """Ends a process we started, by its pid, and reaps it."""
    if popen.poll() is None:
        try:
            os.kill(popen.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        popen.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


class Call:
    """One traced call: module, function, its arguments (numbers, with the text
    the trace shows for string arguments) and its result."""

    def __init__(self, thread, module, function, arguments):
        self.thread, self.module, self.function = thread, module, function
        self.args, self.texts = [], []
        for argument in split_arguments(arguments):
            number, _, text = argument.partition(" ")
            self.args.append(int(number, 16) if re.fullmatch(r"[0-9a-fA-F]+", number) else None)
            self.texts.append(text.strip().strip('"').replace("\\\\", "\\") if text else None)
        self.result = None

    def __repr__(self):
        shown = ",".join(t if t else (f"{a:x}" if a is not None else "?") for a, t in zip(self.args, self.texts))
        return f"{self.function}({shown})={'?' if self.result is None else f'{self.result:x}'}"


def split_arguments(text):
    parts, current, quoted = [], "", False
    for i, c in enumerate(text):
        if c == '"' and (i == 0 or text[i - 1] != "\\"):
            quoted = not quoted
        if c == "," and not quoted:
            parts.append(current)
            current = ""
        else:
            current += c
    if current:
        parts.append(current)
    return parts


CALL_LINE = re.compile(r"^([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=[0-9a-f]+$")
RET_LINE = re.compile(r"^([0-9a-f]+):Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+) ret=[0-9a-f]+$")


def parse_relay(text):
    """The calls of a relay trace in the order they were made; results filled in."""
    calls, open_calls = [], {}
    for line in text.splitlines():
        m = CALL_LINE.match(line)
        if m:
            call = Call(*m.groups())
            calls.append(call)
            open_calls.setdefault((call.thread, call.function), []).append(call)
            continue
        m = RET_LINE.match(line)
        if m:
            pending = open_calls.get((m.group(1), m.group(3)))
            if pending:
                pending.pop().result = int(m.group(4), 16)
    return calls


class WineProcess:
    """A Windows program started with wine-run; its stderr holds the relay trace."""

    def __init__(self, session, program, args, relay, cwd, env):
        self.args = [str(a) for a in args]
        self.relay = relay
        self.log = tempfile.NamedTemporaryFile(prefix="fenwarth-e2e-", suffix=".log", delete=False)
        environment = dict(session.env)
        if relay:
            environment["WINEDEBUG"] = "-all,+relay"
        environment.update(env or {})
        self.started = time.monotonic()
        try:
            self.popen = subprocess.Popen([Config.wine_run(), program, *self.args], env=environment, cwd=cwd,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        except OSError:
            self.remove_log()
            raise

    def wait(self, timeout):
        """The exit status (what wine reports: the code modulo 256), or None if still running."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def alive(self):
        return self.popen.poll() is None

    def stop(self):
        stop_process(self.popen)

    def trace(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            text = f.read()
        # An empty trace must mean "no such call", never "no trace".
        if self.relay and '"RelayInclude"' not in text:
            raise AssertionError(f"no relay trace from {' '.join(self.args)}: is RelayInclude set in the prefix?")
        return parse_relay(text)

    def calls(self, *functions):
        return [c for c in self.trace() if c.function in functions]

    def remove_log(self):
        self.log.close()
        os.unlink(self.log.name)


class SpawnedProcess:
    """A program the probe started with an exact command line (no relay trace)."""

    def __init__(self, probe, command_line, cwd=None):
        self.probe, self.args = probe, [repr(command_line)]
        fields = ["spawn", command_line.encode("cp1252").hex()] + ([windows_path(cwd)] if cwd else [])
        self.pid = probe.ask(*fields)["pid"]
        if not self.pid:
            raise AssertionError(f"the probe could not start {command_line!r}")
        self.ended = None

    def wait(self, timeout):
        if self.ended is None:
            answer = self.probe.ask("wait", self.pid, int(timeout * 1000), timeout=timeout + WAIT_S)
            if answer["ended"]:
                self.ended = answer["status"] % 256
        return self.ended

    def alive(self):
        return self.wait(0) is None

    def stop(self):
        if self.ended is None:
            self.probe.ask("terminate", self.pid)

    def trace(self):
        return []

    def calls(self, *functions):
        return []

    def remove_log(self):
        pass


class Host(WineProcess):
    """The preview host (preview-host.exe): a window of the settings page's
    preview size; what it reports on stdout is collected as it comes."""

    def __init__(self, session, size=None):
        self.args = ["--size", f"{size[0]}x{size[1]}"] if size else []
        self.log = tempfile.NamedTemporaryFile(prefix="fenwarth-e2e-host-", suffix=".log", delete=False)
        self.started = time.monotonic()
        self.popen = subprocess.Popen([Config.wine_run(), Config.e2e("preview-host.exe"), *self.args],
                                      env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=self.log, encoding="utf-8", errors="replace")
        self.reports = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        first = wait_for("the preview host's window", lambda: self.first_report())
        self.hwnd = first["host"]

    def _read(self):
        for line in self.popen.stdout:
            with self.lock:
                self.reports.append(json.loads(line))

    def first_report(self):
        with self.lock:
            return self.reports[0] if self.reports else None

    def messages(self, name):
        with self.lock:
            return [r for r in self.reports if r.get("message") == name]


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def lit(self, left, top, right, bottom, step=4):
        """How many of the sampled pixels of the rectangle are not black, and how many were sampled."""
        lit = total = 0
        for y in range(top, bottom, step):
            row = 3 * y * self.width
            for x in range(left, right, step):
                i = row + 3 * x
                total += 1
                if self.pixels[i] or self.pixels[i + 1] or self.pixels[i + 2]:
                    lit += 1
        return lit, total


def read_ppm(data):
    """A binary PPM (P6, maxval 255) as an Image."""
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError(f"screenshot is not an 8-bit P6 image: {fields}")
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, data[position + 1:position + 1 + 3 * width * height])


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
        self.probe = Probe(self.env)
        self.undo.append(self.probe.close)
        self.set_registry("HKCU", WINE_DEBUG_KEY, "RelayInclude", 1, ";".join(RELAY_FUNCTIONS))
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

    # Processes.
    def start(self, program, *args, relay=True, cwd=None, env=None):
        process = WineProcess(self, program, args, relay, cwd, env)
        self.processes.append(process)
        return process

    def spawn(self, command_tail, cwd=None):
        """FENWARTH.SCR with exactly this command-line tail, started by the probe."""
        line = f'"{windows_path(Config.scr())}"' + (" " + command_tail if command_tail else "")
        process = SpawnedProcess(self.probe, line, cwd)
        self.processes.append(process)
        return process

    def host(self, size=None):
        host = Host(self, size)
        self.processes.append(host)
        return host

    def saver(self, *args, **options):
        return self.start(options.pop("scr", Config.scr()), *args, **options)

    def stop_processes(self, since=0):
        """Stops the processes started since the given count, the latest first."""
        for process in reversed(self.processes[since:]):
            process.stop()
            process.remove_log()
        del self.processes[since:]

    # Registry, with the old value put back at close.
    def registry_value(self, root, key, name):
        answer = self.probe.ask("regget", root, key, name)
        return (answer["type"], answer["data"]) if answer["exists"] else None

    def set_registry(self, root, key, name, value_type, value):
        """value: an int for REG_DWORD (4), else text stored with its NUL."""
        old = self.registry_value(root, key, name)
        if value_type == 4:
            data = int(value).to_bytes(4, "little").hex()
        else:
            data = (value.encode("latin-1") + b"\0").hex()
        self.probe.ask("regset", root, key, name, value_type, data)

        def restore():
            if old is None:
                self.probe.ask("regdel", root, key, name)
            else:
                self.probe.ask("regset", root, key, name, old[0], old[1])
        self.undo.append(restore)

    def delete_registry(self, root, key, name):
        """Deletes the value until close, also when a program writes it meanwhile."""
        old = self.registry_value(root, key, name)
        self.probe.ask("regdel", root, key, name)

        def restore():
            self.probe.ask("regdel", root, key, name)
            if old is not None:
                self.probe.ask("regset", root, key, name, old[0], old[1])
        self.undo.append(restore)

    def dword(self, root, key, name):
        value = self.registry_value(root, key, name)
        return int.from_bytes(bytes.fromhex(value[1]), "little") if value and value[0] == 4 else None

    # Files in the prefix, removed (or put back) at close.
    def system_dir(self):
        return os.path.join(self.prefix, "drive_c", "windows", "system32")

    def place_file(self, source, destination):
        backup = None
        if os.path.exists(destination):
            backup = destination + ".fenwarth-e2e-backup"
            shutil.move(destination, backup)
        shutil.copyfile(source, destination)

        def restore():
            os.unlink(destination)
            if backup:
                shutil.move(backup, destination)
        self.undo.append(restore)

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
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.x_env, capture_output=True, timeout=WAIT_S,
                             check=True)
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, capture_output=True,
                             timeout=WAIT_S, check=True)
        return read_ppm(ppm.stdout)

    # The saver.
    def saver_windows(self):
        return [w for w in self.probe.windows() if w["class"] == SAVER_CLASS]

    def start_full_screen(self, *args, **options):
        """FENWARTH.SCR /s, once its window is up and has the X focus (so input reaches it)."""
        process = self.saver(*(args or ("/s",)), **options)
        hwnd = wait_for("the full-screen saver window",
                        lambda: self.probe.find(FULL_SCREEN_TITLE) or (not process.alive() and "ended"))
        if hwnd == "ended":
            raise AssertionError(f"FENWARTH.SCR {' '.join(process.args)} ended at once with {process.wait(0)}")
        wait_for("the X focus on the saver", lambda: self.focus_name() == FULL_SCREEN_TITLE)
        return process, hwnd

    def preview_window(self, host, process):
        """The saver's preview window, once it is up in the host."""
        def child():
            if not process.alive():
                return f"ended with {process.wait(0)}"
            found = [c for c in self.probe.info(host.hwnd)["children"] if c["class"] == SAVER_CLASS]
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

    def assertCalled(self, process, function, *args, what=""):
        """The trace holds a call of function whose first arguments are args (None: any)."""
        calls = process.calls(function)
        matching = [c for c in calls if all(w is None or w == g for w, g in zip(args, c.args))]
        self.assertTrue(matching, f"{what}: wanted a call {function}{args}, got {calls}")
        return matching
