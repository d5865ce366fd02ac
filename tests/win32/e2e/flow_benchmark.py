#!/usr/bin/env python3
"""Benchmark of FENFLOW.SCR's flow under Wine (not a test; not run by CI).

    flow_benchmark.py --build-dir DIR [--screen 1920x1080x24] [--runs N]

On a display of its own from tools/test-env --screen (as benchmark.py), it
runs FENFLOW.SCR /s and measures the share of a core, from /proc, while the
first picture unrolls (at the saver's pace, 2.3 s at 1920 x 1080) and in the
pause after it:
  - the flow: the window's thread, which colours every pixel anew and copies it
    to the window at each of the 64 cycling steps a second;
  - the rendering thread, which computes the picture's pixels (nothing in the pause);
  - the X server, and Wine's server;
each with Wine drawing into its own copy of the window (the window surface,
Wine's default) and straight to X (ClientSideGraphics off, as the test
prefixes have it). Stops everything it started.
"""
import os
import statistics
import subprocess
import sys
import time

from benchmark import command_line, focus_name, open_display, wait_until

TICKS = os.sysconf("SC_CLK_TCK")
DRAWING = (0.3, 1.8)  # seconds after the window has the focus: the picture unrolls
PAUSE = (4.0, 9.0)    # the pause lasts at least 10 s after the picture
GRAPHICS = [("window surface (Wine's default)", "Y"), ("straight to X", "N")]


def thread_seconds(pid):
    """{thread id: CPU seconds} of the process's threads."""
    seconds = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        seconds[int(tid)] = (int(fields[11]) + int(fields[12])) / TICKS
    return seconds


def process_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def server_pids(display):
    """The display's X server (the last Xvfb of its state) and the prefix's wineserver."""
    with open(os.path.join(display.state, "pids")) as f:
        xvfb = [int(line.split()[0]) for line in f if line.split()[1] == "Xvfb"][-1]
    prefix = display.env["FENWARTH_WINEPREFIX_CUSTOM"].encode()
    wineserver = None
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("wineserver"):  # wineserver32 where 32-bit Wine runs it
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"WINEPREFIX=" + prefix in f.read().split(b"\0"):
                    wineserver = int(pid)
        except OSError:
            continue
    return xvfb, wineserver


def shares(pid, servers, start, span):
    """The shares of a core over span (seconds after start): the window's
    thread (the process's first), its other threads, and each server."""
    time.sleep(max(0.0, start + span[0] - time.monotonic()))
    before = thread_seconds(pid), [process_seconds(s) if s else 0.0 for s in servers]
    time.sleep(max(0.0, start + span[1] - time.monotonic()))
    after = thread_seconds(pid), [process_seconds(s) if s else 0.0 for s in servers]
    elapsed = span[1] - span[0]
    window = (after[0].get(pid, 0.0) - before[0].get(pid, 0.0)) / elapsed
    others = sum(s - before[0].get(t, 0.0) for t, s in after[0].items() if t != pid) / elapsed
    return [window, others] + [(a - b) / elapsed for a, b in zip(after[1], before[1])]


def one_run(display, scr, servers):
    process = subprocess.Popen([display.wine_run, scr, "/s"], env=display.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if not wait_until(lambda: focus_name(display.env) == "Screen Saver", 20):
            raise SystemExit("flow_benchmark: the saver window never got the focus")
        start = time.monotonic()
        drawing = shares(process.pid, servers, start, DRAWING)
        pause = shares(process.pid, servers, start, PAUSE)
        subprocess.run(["xdotool", "key", "space"], env=display.env, check=True)
        process.wait(timeout=30)
        return drawing, pause
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def report(name, runs):
    columns = ["the flow (window's thread)", "rendering thread", "X server", "wineserver"]
    medians = [statistics.median(run[i] for run in runs) * 100 for i in range(len(columns))]
    print(f"  {name}: " + ", ".join(f"{c} {m:.1f} %" for c, m in zip(columns, medians)))


def main():
    options, scr = command_line(__doc__.splitlines()[0], "FENFLOW.SCR")
    print(f"shares of a core, medians of {options.runs} runs")
    display = open_display(options)
    try:
        for name, direct in GRAPHICS:
            display.run([display.wine_run, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "ClientSideGraphics",
                         "/d", direct, "/f"])
            servers = server_pids(display)
            runs = [one_run(display, scr, servers) for _ in range(options.runs)]
            print(f"{name}:")
            report("while the picture unrolls", [drawing for drawing, _ in runs])
            report("in the pause", [pause for _, pause in runs])
    finally:
        display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
