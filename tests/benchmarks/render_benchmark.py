"""fenwarth-render against the plain single-thread renderer (plain_render), whole
processes in pairs, and its scaling from one thread to all. Not run by CI.

usage: render_benchmark.py BUILD-DIR [WIDTHxHEIGHT] [ROUNDS]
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


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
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
