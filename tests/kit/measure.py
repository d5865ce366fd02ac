"""What the front-ends' benchmarks measure alike: a process's CPU seconds and
memory from /proc, fenwarth-render's CPU for one still and a front-end's runs
paired with it, the time from a signal to the exit, and the benchmarks' command
line. Standard library only; Linux's /proc.

    import measure
    before = measure.cpu_seconds(pid)
"""
import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
EXIT_TIMEOUT_S = 10


def cpu_seconds(pid):
    """The user and system CPU the process has had, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()  # after the name, which may hold spaces
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def memory_kib(pid):
    """The process's VmRSS and VmHWM, in KiB."""
    with open("/proc/%d/status" % pid) as f:
        return {line.split(":")[0]: int(line.split()[1]) for line in f if line.startswith(("VmRSS", "VmHWM"))}


def render_cpu(render, size, seed):
    """fenwarth-render's CPU seconds for one still of size (w, h) on one thread."""
    with tempfile.TemporaryDirectory(prefix="fenwarth-benchmark-render-") as directory:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([render, "--quiet", "--jobs", "1", "--size", "%dx%d" % tuple(size), "--seed", str(seed),
                        os.path.join(directory, "still.png")], check=True, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def against_render(run, render, size, seed, rounds):
    """rounds of run(seed), each a tuple with the picture's CPU seconds first,
    paired with as many of fenwarth-render's for that still: (the runs, the
    picture's median, fenwarth-render's median)."""
    runs = [run(seed) for _ in range(rounds)]
    renders = [render_cpu(render, size, seed) for _ in range(rounds)]
    return runs, statistics.median(r[0] for r in runs), statistics.median(renders)


def exit_ms(process, since):
    """Waits for the exit: (ms from since, a perf_counter reading, to the exit; the exit status)."""
    status = process.wait(timeout=EXIT_TIMEOUT_S)
    return (time.perf_counter() - since) * 1000, status


def end_ms(process):
    """Sends SIGTERM; the ms to the exit, which must be by the signal itself."""
    since = time.perf_counter()
    process.send_signal(signal.SIGTERM)
    ms, status = exit_ms(process, since)
    assert status == -signal.SIGTERM, "exit status %d after SIGTERM, not the signal itself" % status
    return ms


def command_line(usage):
    """A benchmark's BUILD-DIR [ROUNDS]: (the build folder, the rounds (3 unless
    given), its fenwarth, its fenwarth-render); the usage and an exit without them."""
    if len(sys.argv) < 2:
        sys.exit(usage)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    return build, rounds, os.path.join(build, "fenwarth"), os.path.join(build, "tools/render/fenwarth-render")
