"""fenwarth on X11, on a private 1920 x 1080 Xvfb (and an 8-bit one for the
palette's cycling): the CPU time of one picture against fenwarth-render --jobs 1
for the same picture, the CPU time during the pause, the memory, and the time
from SIGTERM to exit while drawing and while pausing; with -palette on the
24-bit one, the share of a core that the recolouring takes, the program's and
the X server's, while a picture unrolls and in the pause; and, exactly, the
CPU of a whole run through picture 1 against fenwarth-render --jobs 1 over more
seeds (seed 11 first). Not run by CI.

usage: x11_benchmark.py BUILD-DIR [ROUNDS]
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
SEEDS = (1, 42, 2026)
PICTURE_S = 2.304 + 1.0   # 1920 x 1080 at 900,000 pixels a second, and a margin
PAUSE_SAMPLE_S = 6.0      # the pause lasts at least 10 s after the picture
RUN_SEEDS = (11, 1, 5, 42, 77, 2026)


def one_run(program, display, seed):
    """The picture's CPU, the pause's CPU, memory, and the end while pausing."""
    process = subprocess.Popen([program, "-root", "-seed", str(seed)], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(PICTURE_S)
    picture = measure.cpu_seconds(process.pid)
    time.sleep(PAUSE_SAMPLE_S - PICTURE_S)
    pause = measure.cpu_seconds(process.pid) - picture
    memory = measure.memory_kib(process.pid)
    return picture, pause, memory, measure.end_ms(process)


def end_while_drawing_ms(program, display):
    process = subprocess.Popen([program, "-root", "-seed", "7"], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return measure.end_ms(process)


def palette_pause_cpu(program, display):
    process = subprocess.Popen([program, "-root", "-seed", "14"], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(PICTURE_S)
    before = measure.cpu_seconds(process.pid)
    time.sleep(PAUSE_SAMPLE_S - PICTURE_S)
    cpu = measure.cpu_seconds(process.pid) - before
    measure.end_ms(process)
    return cpu / (PAUSE_SAMPLE_S - PICTURE_S)


def whole_run_cpu(program, display, seed):
    """The CPU seconds of a run ended by SIGTERM once picture 1 is done: its
    start, the picture and the first of the pause, which costs nothing; from
    the ended child's own usage, to the microsecond."""
    process = subprocess.Popen([program, "-root", "-seed", str(seed)], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(PICTURE_S)
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = -signal.SIGTERM if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    return usage.ru_utime + usage.ru_stime


def whole_run_ratios(program, render, display, rounds):
    print("A whole run through picture 1 against fenwarth-render --jobs 1 for that still, one thread each,"
          " median of %d paired runs (CPU seconds, %d hardware threads, load %.1f)" % (
              rounds, os.cpu_count() or 1, os.getloadavg()[0]))
    print("seed   fenwarth   render --jobs 1   ratio")
    ratios = []
    for seed in RUN_SEEDS:
        ours, renders = [], []
        for _ in range(rounds):
            ours.append(whole_run_cpu(program, display, seed))
            renders.append(measure.render_cpu(render, SIZE, seed))
        ratio = statistics.median(ours) / statistics.median(renders)
        ratios.append(ratio)
        print("%-6d %-10.3f %-17.3f %.3f" % (seed, statistics.median(ours), statistics.median(renders), ratio))
    print("fenwarth / fenwarth-render --jobs 1: seed 11 %.3f, median over the seeds %.3f (%.3f to %.3f)" % (
        ratios[0], statistics.median(ratios), min(ratios), max(ratios)))


def server_pid(servers):
    """The pid of the X server started last, from the servers' own record."""
    with open(os.path.join(servers.state, "pids")) as f:
        return [int(line.split()[0]) for line in f if line.split()[1] == "Xvfb"][-1]


def recolour_shares(program, display, server):
    """-palette on TrueColor: (program, server) shares of a core while drawing, then in the pause."""
    process = subprocess.Popen([program, "-root", "-palette", "-seed", "42"], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    shares = []
    start = time.perf_counter()
    before = (measure.cpu_seconds(process.pid), measure.cpu_seconds(server))
    for until in (PICTURE_S - 1.0, PAUSE_SAMPLE_S):
        time.sleep(until - (time.perf_counter() - start))
        now = (measure.cpu_seconds(process.pid), measure.cpu_seconds(server))
        elapsed = time.perf_counter() - start - (0 if not shares else PICTURE_S - 1.0)
        shares.append(tuple((n - b) / elapsed for n, b in zip(now, before)))
        before = now
    measure.end_ms(process)
    return shares


def main():
    _, rounds, program, render = measure.command_line(__doc__)
    with kit.XServers() as servers:
        display = servers.xvfb("%dx%dx24" % SIZE)
        server_pid_of_display = server_pid(servers)
        palette = servers.xvfb("%dx%dx8" % SIZE)
        print("%d x %d, 24-bit Xvfb, median of %d paired runs per seed (CPU seconds)" % (SIZE + (rounds,)))
        print("seed   fenwarth picture   render --jobs 1   ratio   pause CPU   VmHWM MiB   end in pause ms")
        for seed in SEEDS:
            runs, picture, rendered = measure.against_render(
                lambda seed: one_run(program, display, seed), render, SIZE, seed, rounds)
            print("%-6d %-18.3f %-17.3f %-7.2f %-11.3f %-11.1f %.1f" % (
                seed, picture, rendered, picture / rendered, max(r[1] for r in runs),
                max(r[2]["VmHWM"] for r in runs) / 1024, statistics.median(r[3] for r in runs)))
        whole_run_ratios(program, render, display, rounds)
        drawing = [end_while_drawing_ms(program, display) for _ in range(rounds)]
        print("SIGTERM to exit while drawing: median %.1f ms, most %.1f ms" % (statistics.median(drawing),
                                                                              max(drawing)))
        print("8-bit palette mode, CPU share while the colours cycle in the pause: %.4f" %
              palette_pause_cpu(program, palette))
        runs = [recolour_shares(program, display, server_pid_of_display) for _ in range(rounds)]
        for index, phase in enumerate(["while drawing", "in the pause"]):
            print("-palette on 24-bit TrueColor, shares of a core %s: fenwarth median %.3f (most %.3f), "
                  "Xvfb median %.3f (most %.3f)" % (
                      phase, statistics.median(r[index][0] for r in runs), max(r[index][0] for r in runs),
                      statistics.median(r[index][1] for r in runs), max(r[index][1] for r in runs)))


if __name__ == "__main__":
    main()
