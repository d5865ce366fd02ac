"""fenwarth-render's speed as ratios, each from runs paired in one go: the still
on every core and on one thread against the plain single-thread renderer
(plain_render), with the files' sizes; the unrolling and the flows on every
core against the same on one thread. Each ratio is the median over the rounds
of one round's ratio, the runs of a round taken in turn, so that a load that
comes and goes weighs on both sides alike; the still, which takes a fraction of
a second, has STILL_ROUNDS_EACH times the rounds. Not run by CI.

usage: render_ratios.py BUILD-DIR [ROUNDS]
"""
import os
import statistics
import sys
import tempfile

from render_benchmark import timed

STILL_SIZE, STILL_SEED = "1920x1080", 11
STILL_ROUNDS_EACH = 4

# (name, arguments, output extension); the unrolling shows picture 2 over picture 1.
ANIMATIONS = (
    ("unroll 100 at 1920x1080, WebP", ["--size", "1920x1080", "--seed", "42", "--pictures", "2", "--unroll", "100"],
     "webp"),
    ("flow 64 at 1280x720, GIF", ["--palette", "--size", "1280x720", "--seed", "42", "--flow", "64"], "gif"),
    ("flow 64 at 1280x720, WebP", ["--palette", "--size", "1280x720", "--seed", "42", "--flow", "64"], "webp"),
)


def paired_ratios(runs, rounds):
    """For runs [yardstick, a, b, ...]: the median over the rounds of a / yardstick, b / yardstick, ..."""
    ratios = [[] for _ in runs[1:]]
    for _ in range(rounds):
        times = [timed(run) for run in runs]
        for i, t in enumerate(times[1:]):
            ratios[i].append(t / times[0])
    return [statistics.median(r) for r in ratios]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tool = [os.path.join(build, "tools/render/fenwarth-render"), "--quiet"]
    plain = os.path.join(build, "tests/benchmarks/plain_render")
    threads = os.cpu_count() or 1
    print("%d hardware threads, median of %d paired rounds (the still %d); load average %.1f at the start" %
          (threads, rounds, rounds * STILL_ROUNDS_EACH, os.getloadavg()[0]))
    with tempfile.TemporaryDirectory(prefix="fenwarth-render-ratios-") as directory:
        plain_png, ours_png = os.path.join(directory, "plain.png"), os.path.join(directory, "ours.png")
        width, height = STILL_SIZE.split("x")
        still = tool + ["--size", STILL_SIZE, "--seed", str(STILL_SEED)]
        every_core, one = paired_ratios([[plain, width, height, str(STILL_SEED), plain_png], still + [ours_png],
                                         still + ["--jobs", "1", ours_png]], rounds * STILL_ROUNDS_EACH)
        size_ratio = os.path.getsize(ours_png) / os.path.getsize(plain_png)
        print("still %s, seed %d, of plain_render: every core %.3f, --jobs 1 %.3f; file %d bytes, %.4f of its %d" %
              (STILL_SIZE, STILL_SEED, every_core, one, os.path.getsize(ours_png), size_ratio,
               os.path.getsize(plain_png)))
        for name, args, extension in ANIMATIONS:
            out = os.path.join(directory, "ours." + extension)
            one_thread = tool + args + ["--jobs", "1", out]
            every_core, = paired_ratios([one_thread, tool + args + [out]], rounds)
            print("%s, of --jobs 1: every core %.3f" % (name, every_core))
    print("load average %.1f at the end" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
