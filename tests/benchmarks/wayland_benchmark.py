"""fenwarth's Wayland side on a private headless sway with one 1920 x 1080
output: the CPU time of one picture against fenwarth-render --jobs 1 for the
same picture, sway's CPU share while the picture unrolls and in the pause, the
memory, the time to exit after a key, a click, SIGTERM (in the pause and
while drawing) and the compositor's end, and with -palette (64 whole-buffer
commits a second) the program's and sway's shares of a core while drawing and
in the pause. Not run by CI.

usage: wayland_benchmark.py BUILD-DIR [ROUNDS]
"""
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "kit"))
import measure  # noqa: E402
import picture_kit as kit  # noqa: E402

SIZE = (1920, 1080)
OUTPUT = "1920x1080 0,0 1"
SEEDS = (1, 42, 2026)
PICTURE_S = 2.304 + 1.0   # 1920 x 1080 at 900,000 pixels a second, and a margin
PAUSE_SAMPLE_S = 6.0      # the pause lasts at least 10 s after the picture
IDLE_SAMPLE_S = 2.0       # sway alone, before any client


def environment(compositor):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XSCREENSAVER_WINDOW")}
    env.update(compositor)
    return env


def sway_pid(compositor):
    return int(compositor["SWAYSOCK"].rsplit(".", 2)[1])  # sway-ipc.UID.PID.sock


def start(program, compositor, seed, *extra):
    return subprocess.Popen([program, "-wayland", "-seed", str(seed), *extra], env=environment(compositor),
                            stderr=subprocess.DEVNULL)


def one_run(program, compositor, seed):
    """The picture's CPU, sway's share while drawing and in the pause, the
    pause's CPU, memory, and the end by SIGTERM in the pause."""
    sway = sway_pid(compositor)
    sway_before = measure.cpu_seconds(sway)
    process = start(program, compositor, seed)
    time.sleep(PICTURE_S)
    picture = measure.cpu_seconds(process.pid)
    sway_drawing = (measure.cpu_seconds(sway) - sway_before) / PICTURE_S
    sway_before = measure.cpu_seconds(sway)
    time.sleep(PAUSE_SAMPLE_S - PICTURE_S)
    pause = measure.cpu_seconds(process.pid) - picture
    sway_pause = (measure.cpu_seconds(sway) - sway_before) / (PAUSE_SAMPLE_S - PICTURE_S)
    memory = measure.memory_kib(process.pid)
    return picture, pause, sway_drawing, sway_pause, memory, measure.end_ms(process)


def palette_shares(program, compositor, seed):
    """-palette: fenwarth's and sway's shares of a core while the picture
    unrolls and in the pause, where the colours go on flowing."""
    sway = sway_pid(compositor)
    process = start(program, compositor, seed, "-palette")
    shares = []
    for seconds in (PICTURE_S, PAUSE_SAMPLE_S - PICTURE_S):
        own, host, since = measure.cpu_seconds(process.pid), measure.cpu_seconds(sway), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - since
        shares += [(measure.cpu_seconds(process.pid) - own) / elapsed, (measure.cpu_seconds(sway) - host) / elapsed]
    measure.end_ms(process)
    return shares


def key_to_exit_ms(program, compositor):
    """From wtype's start to the exit; wtype waits 20 ms of that before its press."""
    process = start(program, compositor, 3)
    time.sleep(PICTURE_S)
    since = time.perf_counter()
    subprocess.run(["wtype", "-s", "20", "x"], env=environment(compositor), check=True)
    ms, status = measure.exit_ms(process, since)
    assert status == 0, "exit status %d after a key" % status
    return ms


def click_to_exit_ms(program, pointer_tool, compositor):
    """From the compositor's having taken the click to the exit."""
    pointer = subprocess.Popen([pointer_tool], env=environment(compositor), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        assert pointer.stdout.readline().strip() == "ready"
        process = start(program, compositor, 3)
        time.sleep(PICTURE_S)
        since = time.perf_counter()
        pointer.stdin.write("click 272\n")
        pointer.stdin.flush()
        pointer.stdout.readline()
        ms, status = measure.exit_ms(process, since)
        assert status == 0, "exit status %d after a click" % status
        return ms
    finally:
        pointer.stdin.close()
        pointer.wait(timeout=10)


def end_while_drawing_ms(program, compositor):
    process = start(program, compositor, 7)
    time.sleep(1.0)
    return measure.end_ms(process)


def compositor_gone_ms(program):
    """From sway's SIGKILL to the exit, on a sway of its own."""
    with kit.WaylandCompositors() as compositors:
        compositor = compositors.sway(OUTPUT)
        process = start(program, compositor, 5)
        time.sleep(1.0)
        since = time.perf_counter()
        os.kill(sway_pid(compositor), signal.SIGKILL)
        ms, status = measure.exit_ms(process, since)
    assert status == 1, "exit status %d once the compositor was gone" % status
    return ms


def main():
    build, rounds, program, render = measure.command_line(__doc__)
    pointer = os.path.join(build, "tests/wayland/virtual_pointer")
    with kit.WaylandCompositors() as compositors:
        compositor = compositors.sway(OUTPUT)
        before = measure.cpu_seconds(sway_pid(compositor))
        time.sleep(IDLE_SAMPLE_S)
        idle = (measure.cpu_seconds(sway_pid(compositor)) - before) / IDLE_SAMPLE_S
        print("%d x %d, headless sway (pixman), median of %d paired runs per seed (CPU seconds)" % (SIZE + (rounds,)))
        print("seed   fenwarth picture   render --jobs 1   ratio   pause CPU   sway drawing   sway pause   "
              "VmHWM MiB   end in pause ms")
        for seed in SEEDS:
            runs, picture, rendered = measure.against_render(
                lambda seed: one_run(program, compositor, seed), render, SIZE, seed, rounds)
            print("%-6d %-18.3f %-17.3f %-7.2f %-11.3f %-14s %-12s %-11.1f %.1f" % (
                seed, picture, rendered, picture / rendered, max(r[1] for r in runs),
                "%.1f %%" % (100 * statistics.median(r[2] for r in runs)),
                "%.1f %%" % (100 * statistics.median(r[3] for r in runs)),
                max(r[4]["VmHWM"] for r in runs) / 1024, statistics.median(r[5] for r in runs)))
        shares = [statistics.median(column) for column in
                  zip(*(palette_shares(program, compositor, seed) for seed in SEEDS for _ in range(rounds)))]
        print("-palette, share of a core (medians): fenwarth %.1f %% drawing, %.1f %% in the pause; "
              "sway %.1f %% and %.1f %%" % tuple(100 * share for share in shares))
        for what, timed in [("SIGTERM to exit while drawing", lambda: end_while_drawing_ms(program, compositor)),
                              ("key (wtype -s 20) to exit", lambda: key_to_exit_ms(program, compositor)),
                              ("click to exit", lambda: click_to_exit_ms(program, pointer, compositor)),
                              ("compositor killed to exit", lambda: compositor_gone_ms(program))]:
            times = [timed() for _ in range(rounds)]
            print("%s: median %.1f ms, most %.1f ms" % (what, statistics.median(times), max(times)))
        print("sway with no client: %.1f %% of a core" % (100 * idle))


if __name__ == "__main__":
    main()
