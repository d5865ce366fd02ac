"""fenwarth-render against the plain single-thread renderer (plain_render), whole
processes in pairs, and its scaling from one thread to all; with --against, its
animations against another build's fenwarth-render, in pairs, times and sizes.
Not run by CI.

usage: render_benchmark.py BUILD-DIR [WIDTHxHEIGHT] [ROUNDS]
       render_benchmark.py BUILD-DIR --against OTHER-BUILD-DIR [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

SEEDS = (1, 5, 42, 1234, 2026)


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


# The animations measured against another build: (name, arguments, output).
ANIMATIONS = (
    ("unroll 100 at 1920x1080", ["--size", "1920x1080", "--seed", "42", "--unroll", "100"], "webp"),
    ("flow 64 at 1280x720", ["--palette", "--size", "1280x720", "--seed", "42", "--flow", "64"], "webp"),
    ("unroll 100 at 1920x1080, GIF", ["--palette", "--size", "1920x1080", "--seed", "42",
                                      "--unroll", "100"], "gif"),
    ("flow 64 at 1280x720, GIF", ["--palette", "--size", "1280x720", "--seed", "42", "--flow", "64"], "gif"),
)


def compare_animations(build, other, rounds):
    tools = {"ours": os.path.join(build, "tools/render/fenwarth-render"),
             "theirs": os.path.join(other, "tools/render/fenwarth-render")}
    print("animations, %d hardware threads, median of %d paired runs (the two tools in turn)" %
          (os.cpu_count() or 1, rounds))
    print("%-30s %-9s %-9s %-7s %-12s %-12s %-7s %s" % ("animation", "theirs s", "ours s", "ratio", "their bytes",
                                                       "our bytes", "ratio", "same bytes"))
    with tempfile.TemporaryDirectory(prefix="fenwarth-render-benchmark-") as directory:
        for name, args, extension in ANIMATIONS:
            times = {"ours": [], "theirs": []}
            outputs = {who: os.path.join(directory, "%s.%s" % (who, extension)) for who in tools}
            for _ in range(rounds):
                for who in ("theirs", "ours"):
                    times[who].append(timed([tools[who], "--quiet"] + args + [outputs[who]]))
            t, o = statistics.median(times["theirs"]), statistics.median(times["ours"])
            tb, ob = os.path.getsize(outputs["theirs"]), os.path.getsize(outputs["ours"])
            with open(outputs["theirs"], "rb") as a, open(outputs["ours"], "rb") as b:
                same = a.read() == b.read()
            print("%-30s %-9.3f %-9.3f %-7.3f %-12d %-12d %-7.4f %s" % (name, t, o, o / t, tb, ob, ob / tb,
                                                                      "yes" if same else "no"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if len(sys.argv) > 3 and sys.argv[2] == "--against":
        compare_animations(sys.argv[1], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 5)
        return
    build = sys.argv[1]
    size = sys.argv[2] if len(sys.argv) > 2 else "1920x1080"
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    width, height = size.lower().split("x")
    tool = os.path.join(build, "tools/render/fenwarth-render")
    plain = os.path.join(build, "tests/benchmarks/plain_render")
    cpus = os.cpu_count() or 1
    with tempfile.TemporaryDirectory(prefix="fenwarth-render-benchmark-") as directory:
        ours_png = os.path.join(directory, "ours.png")
        plain_png = os.path.join(directory, "plain.png")
        print("%s, %d hardware threads, median of %d paired runs per seed" % (size, cpus, rounds))
        print("seed   plain s   all-cores s   ratio   plain bytes   our bytes   size ratio")
        for seed in SEEDS:
            plain_times, our_times = [], []
            for _ in range(rounds):
                plain_times.append(timed([plain, width, height, str(seed), plain_png]))
                our_times.append(timed([tool, "--size", size, "--seed", str(seed), ours_png]))
            p, o = statistics.median(plain_times), statistics.median(our_times)
            pb, ob = os.path.getsize(plain_png), os.path.getsize(ours_png)
            print("%-6d %-9.3f %-13.3f %-7.3f %-13d %-11d %.4f" % (seed, p, o, o / p, pb, ob, ob / pb))
        print("\nscaling, seed %d" % SEEDS[1])
        print("jobs   s       speed-up")
        one = None
        for jobs in sorted({1, 2, 4, 8, cpus} | set(range(2, cpus + 1, max(1, cpus // 4)))):
            t = statistics.median(
                timed([tool, "--size", size, "--seed", str(SEEDS[1]), "--jobs", str(jobs), ours_png])
                for _ in range(rounds))
            one = one or t
            print("%-6d %-7.3f %.2f" % (jobs, t, one / t))


if __name__ == "__main__":
    main()
