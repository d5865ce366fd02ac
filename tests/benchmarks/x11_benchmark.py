"""The X11 program on a private 1920 x 1080 Xvfb (and an 8-bit one for the
palette's cycling): the CPU time of one picture against fenwarth-render --jobs 1
for the same picture, the CPU time during the pause, the memory, and the time
from SIGTERM to exit while drawing and while pausing. Not run by CI.

usage: x11_benchmark.py BUILD-DIR [ROUNDS]
"""
import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "kit"))
import picture_kit as kit  # noqa: E402

SIZE = (1920, 1080)
SEEDS = (1, 42, 2026)
PICTURE_S = 2.304 + 1.0   # 1920 x 1080 at 900,000 pixels a second, and a margin
PAUSE_SAMPLE_S = 6.0      # the pause lasts at least 10 s after the picture
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return {line.split(":")[0]: int(line.split()[1]) for line in f if line.startswith(("VmRSS", "VmHWM"))}


def render_cpu(render, seed):
    with tempfile.TemporaryDirectory(prefix="fenwarth-x11-benchmark-") as directory:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([render, "--quiet", "--jobs", "1", "--size", "%dx%d" % SIZE, "--seed", str(seed),
                        os.path.join(directory, "still.png")], check=True, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def end_ms(process):
    start = time.perf_counter()
    process.send_signal(signal.SIGTERM)
    status = process.wait(timeout=10)
    assert status == 0, "exit status %d" % status
    return (time.perf_counter() - start) * 1000


def one_run(program, display, seed):
    """The picture's CPU, the pause's CPU, memory, and the end while pausing."""
    process = subprocess.Popen([program, "-root", "-seed", str(seed)], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(PICTURE_S)
    picture = cpu_seconds(process.pid)
    time.sleep(PAUSE_SAMPLE_S - PICTURE_S)
    pause = cpu_seconds(process.pid) - picture
    memory = memory_kib(process.pid)
    return picture, pause, memory, end_ms(process)


def end_while_drawing_ms(program, display):
    process = subprocess.Popen([program, "-root", "-seed", "7"], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return end_ms(process)


def palette_pause_cpu(program, display):
    process = subprocess.Popen([program, "-root", "-seed", "14"], env=dict(os.environ, DISPLAY=display),
                               stderr=subprocess.DEVNULL)
    time.sleep(PICTURE_S)
    before = cpu_seconds(process.pid)
    time.sleep(PAUSE_SAMPLE_S - PICTURE_S)
    cpu = cpu_seconds(process.pid) - before
    end_ms(process)
    return cpu / (PAUSE_SAMPLE_S - PICTURE_S)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    program = os.path.join(build, "fenwarth")
    render = os.path.join(build, "tools/render/fenwarth-render")
    with kit.XServers() as servers:
        display = servers.xvfb("%dx%dx24" % SIZE)
        palette = servers.xvfb("%dx%dx8" % SIZE)
        print("%d x %d, 24-bit Xvfb, median of %d paired runs per seed (CPU seconds)" % (SIZE + (rounds,)))
        print("seed   fenwarth picture   render --jobs 1   ratio   pause CPU   VmHWM MiB   end in pause ms")
        for seed in SEEDS:
            runs = [one_run(program, display, seed) for _ in range(rounds)]
            renders = [render_cpu(render, seed) for _ in range(rounds)]
            picture = statistics.median(r[0] for r in runs)
            rendered = statistics.median(renders)
            print("%-6d %-18.3f %-17.3f %-7.2f %-11.3f %-11.1f %.1f" % (
                seed, picture, rendered, picture / rendered, max(r[1] for r in runs),
                max(r[2]["VmHWM"] for r in runs) / 1024, statistics.median(r[3] for r in runs)))
        drawing = [end_while_drawing_ms(program, display) for _ in range(rounds)]
        print("SIGTERM to exit while drawing: median %.1f ms, most %.1f ms" % (statistics.median(drawing),
                                                                              max(drawing)))
        print("8-bit palette mode, CPU share while the colours cycle in the pause: %.4f" %
              palette_pause_cpu(program, palette))


if __name__ == "__main__":
    main()
