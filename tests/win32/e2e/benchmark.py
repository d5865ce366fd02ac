#!/usr/bin/env python3
"""Benchmark of the real FENWARTH.SCR from outside (not a test; not run by CI).

    benchmark.py --build-dir DIR [--screen 1920x1080x24] [--runs N]

On a display of its own from tools/test-env --screen (with a window manager,
and a Wine prefix kept under the build directory), it measures:
  - the time from the start of the process to the end of the first picture:
    the rendering thread's first pause (a wait of 10 to 20 s), seen in a relay
    trace with Wine's timestamps (true-colour screens only: in palette mode the
    cycling thread's 1 ms waits would swamp the trace);
  - the time from an X key press to the end of the process, while the first
    picture is drawn and during the pause after it;
and prints the file size of FENWARTH.SCR. Stops everything it started.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAUSE_MIN_MS, PAUSE_MAX_MS = 10000, 20000
TIMESTAMPED_CALL = re.compile(r"^(\d+\.\d+):([0-9a-f]+):Call (?i:kernel32|kernelbase)\.WaitForSingleObject"
                              r"\(([0-9a-f]+),([0-9a-f]+)\)")
FIRST_TIMESTAMP = re.compile(r"^(\d+\.\d+):")


class Display:
    """A display of the given screen with a window manager and a prefix for
    it, from tools/test-env; close() stops them."""

    def __init__(self, source_dir, build_dir, screen):
        self.test_env = os.path.join(source_dir, "tools", "test-env")
        self.wine_run = os.path.join(source_dir, "tools", "wine-run")
        self.state = tempfile.mkdtemp(prefix="fenwarth-bench-env-")
        started = subprocess.run([self.test_env, "start", self.state, "--screen", screen], capture_output=True,
                                 text=True, env=dict(os.environ, FENWARTH_PREFIX_ROOT=os.path.join(
                                     os.path.abspath(build_dir), "wine-e2e-benchmark")))
        if started.returncode != 0:
            self.close()
            raise SystemExit(f"benchmark: no display {screen}: {started.stderr.strip()}")
        values = dict(line.removeprefix("export ").split("=", 1) for line in started.stdout.splitlines())
        self.display = values["FENWARTH_DISPLAY_CUSTOM"]
        # Wine's variables come from tools/wine-run; DISPLAY is for xdotool.
        self.env = dict(os.environ, **values, FENWARTH_DISPLAY_KIND="custom", DISPLAY=self.display)
        self.run([self.wine_run, "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/d",
                  "kernel32.WaitForSingleObject;kernelbase.WaitForSingleObject", "/f"])

    def run(self, command):
        subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def close(self):
        subprocess.run([self.test_env, "stop", self.state], check=False)
        shutil.rmtree(self.state, ignore_errors=True)


def wait_until(check, timeout, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(interval)
    return None


def focus_name(env):
    done = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=env, capture_output=True, text=True)
    return done.stdout.strip()


def first_pause(log_path):
    """Seconds from the first traced line to the rendering thread's first pause, or None."""
    with open(log_path, errors="replace") as f:
        text = f.read()
    start = None
    for line in text.splitlines():
        if start is None:
            m = FIRST_TIMESTAMP.match(line)
            if m:
                start = float(m.group(1))
        m = TIMESTAMPED_CALL.match(line)
        if m and PAUSE_MIN_MS <= int(m.group(4), 16) <= PAUSE_MAX_MS:
            return float(m.group(1)) - start
    return None


def one_run(display, scr, trace, end_during):
    """Starts the saver; returns (seconds to the first picture or None, seconds from key to end)."""
    log = tempfile.NamedTemporaryFile(prefix="fenwarth-bench-", suffix=".log", delete=False)
    env = dict(display.env, WINEDEBUG="-all,+timestamp,+relay" if trace else "-all")
    started = time.monotonic()
    process = subprocess.Popen([display.wine_run, scr, "/s"], env=env, stdout=subprocess.DEVNULL, stderr=log)
    try:
        if not wait_until(lambda: focus_name(display.env) == "Screen Saver", 20):
            raise SystemExit("benchmark: the saver window never got the focus")
        picture = None
        if end_during == "pause":
            picture = wait_until(lambda: first_pause(log.name), 120, 0.1) if trace else None
            time.sleep(0.5 if trace else 15.0)
        else:
            time.sleep(0.5)
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "space"], env=display.env, check=True)
        process.wait(timeout=30)
        ended = time.monotonic() - pressed
        return picture, ended, pressed - started
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        log.close()
        os.unlink(log.name)


def report(name, values, unit_ms=True):
    values = [v for v in values if v is not None]
    if not values:
        print(f"{name}: no value")
        return
    scale, unit, digits = (1000, "ms", 0) if unit_ms else (1, "s", 2)
    print(f"{name}: median {statistics.median(values) * scale:.{digits}f} {unit}, "
          f"min {min(values) * scale:.{digits}f}, max {max(values) * scale:.{digits}f} ({len(values)} runs)")


def command_line(description, file_name):
    """A benchmark's options (--build-dir, --screen, --runs) and its saver file
    in the build folder; the usage and status 2 when it is missing."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--screen", default="1920x1080x24")
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    scr = os.path.join(options.build_dir, file_name)
    if not os.path.isfile(scr):
        print(f"{parser.prog}: no {scr}", file=sys.stderr)
        sys.exit(2)
    print(f"{file_name}: {os.path.getsize(scr)} bytes; screen {options.screen}")
    return options, scr


def open_display(options):
    return Display(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."), options.build_dir,
                   options.screen)


def main():
    options, scr = command_line(__doc__.splitlines()[0], "FENWARTH.SCR")
    truecolour = not options.screen.endswith("x8")
    display = open_display(options)
    try:
        pictures, during, paused = [], [], []
        for _ in range(options.runs):
            _, ended, _ = one_run(display, scr, trace=False, end_during="drawing")
            during.append(ended)
            picture, ended, _ = one_run(display, scr, trace=truecolour, end_during="pause")
            pictures.append(picture)
            paused.append(ended)
        if truecolour:
            report("start to first picture complete (relay-timed, s)", pictures, unit_ms=False)
        report("key press to process end, while drawing", during)
        report("key press to process end, during the pause", paused)
    finally:
        display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
