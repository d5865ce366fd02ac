"""The programs the end-to-end tests run under Wine: the probe (kept running,
one command and one JSON answer at a time), FENWARTH.SCR through wine-run or
with an exact command line through the probe, and the preview host. Each is
stopped by its pid."""
import json
import os
import queue
import signal
import subprocess
import tempfile
import threading
import time

from relay import parse_relay

WAIT_S = 10.0          # seconds for anything that should happen "at once" under load
SAVER_CLASS = "WindowsScreenSaverClass"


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
    def flow_scr(cls):
        return cls.path("FENFLOW.SCR")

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


def stop_orphan(pid, prefix):
    """Ends a process an interrupted run left behind, if that pid is still a
    Wine process of this prefix (and not a later process that got the number)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            environment = f.read().split(b"\0")
    except OSError:
        return
    if f"WINEPREFIX={prefix}".encode() in environment:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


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

    def trace(self, so_far=False):
        """The calls traced; so_far: of a program that may have traced nothing yet."""
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            text = f.read()
        # An empty trace must mean "no such call", never "no trace".
        if self.relay and not so_far and '"RelayInclude"' not in text:
            raise AssertionError(f"no relay trace from {' '.join(self.args)}: is RelayInclude set in the prefix?")
        return parse_relay(text)

    def calls(self, *functions, so_far=False):
        return [c for c in self.trace(so_far) if c.function in functions]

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

    def trace(self, so_far=False):
        return []

    def calls(self, *functions, so_far=False):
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
        self.popen = subprocess.Popen([Config.wine_run(), Config.path("tools", "preview-host", "preview-host.exe"), *self.args],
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
