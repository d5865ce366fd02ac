"""fenwarth-render against the independent model, pixel for pixel, and its
handling of bad arguments and unwritable outputs.

usage: render_test.py PATH-OF-fenwarth-render PATH-OF-frame_dump [unittest arguments, e.g. a class name]
"""
import os
import pty
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import render_model

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "kit"))
import picture_kit as kit  # noqa: E402

TOOL = None
FRAME_DUMP = None
RUN_TIMEOUT_S = 120
FRAME_DELAY_MS = 40
LAST_UNROLL_DELAY_MS = 2000

# (width, height, seed, pictures): 1x1, one row, one column, square, portrait,
# w = h + 1 with h even (the spiral's top-row case), odd, and a couple larger.
TRUE_COLOUR_CASES = [
    (1, 1, 0, 1), (1, 1, 4294967295, 3), (1, 9, 1, 2), (9, 1, 12345, 1),
    (1, 2, 77, 4), (2, 1, 4294967295, 1), (2, 2, 3, 2), (16, 16, 0, 2),
    (10, 16, 4294967295, 1), (11, 10, 1, 3), (13, 7, 2718281828, 4), (7, 13, 31337, 2),
    (21, 20, 2147483648, 1), (33, 17, 987654321, 3), (64, 48, 424242, 1),
    (200, 150, 1234, 2), (150, 200, 4000000000, 1),
    (40, 30, 479, 1),  # a pixel whose colour changes if Winding divided by full-precision pi
]

# (width, height, seed, pictures, steps)
PALETTE_CASES = [
    (1, 1, 0, 1, 0), (1, 1, 4294967295, 2, 63), (1, 9, 1, 1, 1), (9, 1, 12345, 3, 64),
    (3, 3, 5, 4, 100), (2, 2, 4294967295, 1, 100), (16, 16, 0, 2, 0), (10, 16, 8, 3, 1),
    (11, 10, 1, 4, 63), (13, 7, 2718281828, 1, 64), (7, 13, 31337, 2, 100),
    (21, 20, 2147483648, 3, 17), (33, 17, 987654321, 4, 0), (64, 48, 424242, 1, 4294967359),
    (200, 150, 1234, 2, 1), (150, 200, 4000000000, 3, 100),
    (40, 30, 188, 1, 1),  # a pixel whose entry changes if Winding divided by full-precision pi
    (320, 240, 31337, 4, 100),
]


def run_tool(args, cwd=None):
    return subprocess.run([TOOL] + args, capture_output=True, text=True, cwd=cwd, timeout=RUN_TIMEOUT_S)


def read_frames(path):
    """[(width, height, delay_ms, rgb bytes)] as a viewer shows the animation."""
    result = subprocess.run([FRAME_DUMP, path], capture_output=True, timeout=RUN_TIMEOUT_S)
    if result.returncode != 0:
        raise AssertionError("frame_dump %s: %s" % (path, result.stderr.decode(errors="replace")))
    data = result.stdout
    frames = []
    pos = 0
    while pos < len(data):
        end = data.index(b"\n", pos)
        word, width, height, delay = data[pos:end].split()
        assert word == b"frame"
        width, height, delay = int(width), int(height), int(delay)
        pos = end + 1
        frames.append((width, height, delay, data[pos:pos + 3 * width * height]))
        pos += 3 * width * height
    return frames


def as_shown(frames, last_delay_ms):
    """A WebP frame that changes nothing is shown as a longer frame before it:
    the frames as a viewer shows them, each lasting FRAME_DELAY_MS but the last."""
    shown = []
    for i, (width, height, delay, rgb) in enumerate(frames):
        last = last_delay_ms if i == len(frames) - 1 else 0
        assert (delay - last) % FRAME_DELAY_MS == 0, "frame %d lasts %d ms" % (i, delay)
        shown += [(width, height, FRAME_DELAY_MS, rgb)] * ((delay - last) // FRAME_DELAY_MS)
        if last:
            shown.append((width, height, last, rgb))
    return shown


def first_rgb_difference(got, want, width):
    """None when the RGB rows are equal, else the first difference."""
    return kit.first_difference(kit.Image(width, len(got) // 3 // width, got),
                                kit.Image(width, len(want) // 3 // width, want))


class Tally:
    """Pixels compared, pixels whose potential lies near a colour boundary (see
    render_model), and those of them whose colour the tool and the model differ on."""

    def __init__(self):
        self.pixels = self.near = self.differing = 0

    def report(self, what):
        sys.stderr.write("%s: %d of %d model pixels differ, each within its slack of a colour boundary "
                         "(%d pixels lie that close)\n" % (what, self.differing, self.pixels, self.near))


def first_pixel_difference(got, want, bpp, tally):
    """'N of M pixels differ; first at (x, y): got ..., want ...' or None. Pixels
    that differ near a colour boundary are counted in the tally, not reported."""
    differing = []
    for i in range(0, len(want.pixels), bpp):
        if got[i:i + bpp] == want.pixels[i:i + bpp]:
            continue
        if i // bpp in want.near_boundary:
            tally.differing += 1
        else:
            differing.append(i)
    tally.pixels += want.width * want.height
    tally.near += len(want.near_boundary)
    if not differing:
        return None
    i = differing[0]
    return kit.difference_message(len(differing), len(want.pixels) // bpp, (i // bpp) % want.width,
                                  (i // bpp) // want.width, got[i:i + bpp], want.pixels[i:i + bpp])


class ModelComparison(unittest.TestCase):
    """Renders each case with the tool and the model and compares the files."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="fenwarth-render-test-")
        self.addCleanup(self.directory.cleanup)

    def render_and_read(self, args):
        path = os.path.join(self.directory.name, "out.png")
        result = run_tool(args + [path])
        self.assertEqual(result.returncode, 0, "exit status; stderr: %r" % result.stderr)
        image = kit.read_png(path)
        os.remove(path)
        return image, result.stderr

    def check_against_model(self, image, want, tally):
        self.assertEqual((image.width, image.height), (want.width, want.height), "PNG size")
        palette_mode = want.palette is not None
        self.assertEqual(image.colour_type, kit.PNG_INDEXED if palette_mode else kit.PNG_RGB, "PNG colour type")
        if palette_mode:
            self.assertEqual(len(image.palette), render_model.LOGICAL_ENTRIES, "PLTE entries")
            for i, (got, wanted) in enumerate(zip(image.palette, want.palette)):
                self.assertEqual(got, wanted, "PLTE entry %d" % i)
        difference = first_pixel_difference(image.pixels, want, 1 if palette_mode else 3, tally)
        self.assertIsNone(difference, "charges %r" % (want.charges,))

    def run_cases(self, cases, palette_mode):
        kinds = set()
        nan_pixels = 0
        tally = Tally()
        self.addCleanup(tally.report, "palette" if palette_mode else "true colour")
        for case in cases:
            width, height, seed, pictures = case[:4]
            steps = case[4] if palette_mode else 0
            with self.subTest(size="%dx%d" % (width, height), seed=seed, pictures=pictures, steps=steps):
                args = ["--size", "%dx%d" % (width, height), "--seed", str(seed), "--pictures", str(pictures)]
                if palette_mode:
                    args += ["--palette", "--steps", str(steps)]
                image, stderr = self.render_and_read(args)
                self.assertEqual(stderr, "seed %d\n" % seed, "stderr")
                want = render_model.render(width, height, seed, pictures, palette_mode, steps)
                self.check_against_model(image, want, tally)
                kinds.update(kind for (_, _, _, kind) in want.charges)
                nan_pixels += want.nan_pixels
        # The cases are only worth as much as what they exercise.
        self.assertEqual(sorted(kinds), list(range(7)), "charge kinds met in the last pictures")
        self.assertGreater(nan_pixels, 0, "pixels with a NaN potential")

    def test_true_colour(self):
        self.run_cases(TRUE_COLOUR_CASES, palette_mode=False)

    def test_palette(self):
        self.run_cases(PALETTE_CASES, palette_mode=True)


class Defaults(unittest.TestCase):
    """No options: 640x480, one true-colour picture, seeded from the clock."""

    def test_defaults_render_the_printed_seed(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            path = os.path.join(directory, "out.png")
            result = run_tool([path])
            self.assertEqual(result.returncode, 0, "exit status; stderr: %r" % result.stderr)
            words = result.stderr.split()
            self.assertTrue(len(words) == 2 and words[0] == "seed" and words[1].isdigit(),
                            "stderr %r: want one line 'seed N'" % result.stderr)
            seed = int(words[1])
            image = kit.read_png(path)
        want = render_model.render(640, 480, seed, 1, False)
        self.assertEqual((image.width, image.height, image.colour_type), (640, 480, kit.PNG_RGB), "PNG size and type")
        tally = Tally()
        self.assertIsNone(first_pixel_difference(image.pixels, want, 3, tally), "seed %d" % seed)
        tally.report("defaults, seed %d" % seed)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="fenwarth-render-test-")
        self.addCleanup(self.directory.cleanup)
        self.out = os.path.join(self.directory.name, "out.png")

    def entries(self, directory=None):
        return sorted(os.listdir(directory or self.directory.name))

    def test_bad_arguments(self):
        out = self.out
        gif = os.path.join(self.directory.name, "out.gif")
        webp = os.path.join(self.directory.name, "out.webp")
        # (arguments, text the one stderr line must name)
        cases = [
            (["--size", "0x5", out], "0x5"), (["--size", "5x0", out], "5x0"), (["--size", "5", out], "'5'"),
            (["--size", "x5", out], "x5"), (["--size", "5x", out], "5x"), (["--size", "axb", out], "axb"),
            (["--size", "-5x5", out], "-5x5"), (["--size", "5x5x5", out], "5x5x5"), (["--size", "", out], "''"),
            (["--size", "16385x1", out], "16385x1"), (["--size", " 5x5", out], " 5x5"),
            (["--size", "99999999999999999999x1", out], "99999999999999999999x1"),
            (["--seed", "-1", out], "-1"), (["--seed", "4294967296", out], "4294967296"),
            (["--seed", "abc", out], "abc"), (["--seed", "", out], "''"), (["--seed", "1.5", out], "1.5"),
            (["--seed", "0x10", out], "0x10"), (["--seed", "+3", out], "+3"),
            (["--seed", "9" * 100000, out], "'%s\u2026'" % ("9" * 64)), (["--size", "1\n2", out], "'1\\n2'"),
            (["--pictures", "0", out], "'0'"), (["--pictures", "-1", out], "-1"), (["--pictures", "x", out], "'x'"),
            (["--pictures", "4294967296", out], "4294967296"),
            (["--steps", "3", out], "--steps"), ([out, "--steps", "0"], "--steps"),
            (["--palette", "--steps", "x", out], "'x'"), (["--palette", "--steps", "-1", out], "-1"),
            (["--bogus", out], "--bogus"), (["-x", out], "-x"), (["--palette=1", out], "--palette"),
            (["--seed"], "--seed"), ([out, "--size"], "--size"),
            (["--jobs", "0", out], "'0'"), (["--jobs", "1025", out], "1025"), (["--jobs", "x", out], "'x'"),
            (["--unroll", "2", out], "out.png"), (["--palette", "--flow", "2", out], "out.png"),
            (["--unroll", "2", gif], "true-colour"), (["--flow", "2", webp], "--flow"),
            (["--palette", "--flow", "2", "--unroll", "2", gif], "--unroll"),
            (["--unroll", "1", webp], "'1'"), (["--palette", "--flow", "0", gif], "'0'"),
            (["--unroll", "100001", webp], "100001"), (["--unroll", webp], "--unroll"),
            ([gif], "out.gif"), (["--palette", webp], "out.webp"),
            ([os.path.join(self.directory.name, "out.jpg")], "out.jpg"),
            ([os.path.join(self.directory.name, "out")], "'"), (["--quiet=1", out], "--quiet"),
            (["--size", "16384x2", "--unroll", "2", webp], "16383"),
            ([], "output"), (["--seed", "1"], "output"), (["--palette"], "output"),
            ([out, os.path.join(self.directory.name, "b.png")], "b.png"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                result = run_tool(args)
                self.assertEqual(result.returncode, 2, "exit status; stderr %r" % result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, "stderr lines: %r" % lines)
                self.assertIn(named, lines[0], "the stderr line should name the bad argument")
                self.assertEqual(result.stdout, "", "stdout")
                self.assertEqual(self.entries(), [], "files left in the output directory")
        # As fenwarth's: an unknown option points to the usage.
        self.assertEqual(run_tool(["--bogus", out]).stderr, "fenwarth-render: unknown option '--bogus' (see --help)\n")

    def test_forms_that_are_accepted(self):
        for args in (["--size=3X2", "--seed=4294967295", "--pictures=2"], ["--palette", "--steps=18446744073709551615"],
                     ["--seed", "007", "--"], ["--jobs=1024", "--quiet", "--size", "2x2"]):
            with self.subTest(args=args):
                result = run_tool(args + [self.out])
                self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
                self.assertTrue(os.path.isfile(self.out), "output written")
                os.remove(self.out)

    def test_help(self):
        result = run_tool(["--help"])
        self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
        self.assertIn("usage: fenwarth-render", result.stdout, "stdout")
        for option in ("--size", "--seed", "--pictures", "--palette", "--steps", "--unroll", "--flow", "--jobs",
                       "--quiet", "--help", "--version", ".png", ".gif", ".webp"):
            self.assertIn(option, result.stdout, "--help should name it")
        self.assertEqual(result.stderr, "", "stderr")

    def test_version(self):
        result = run_tool(["--version"])
        self.assertEqual((result.returncode, result.stderr), (0, ""), "exit status and stderr")
        self.assertRegex(result.stdout, r"\Afenwarth-render \d+\.\d+\.\d+\n\Z")
        self.assertEqual(run_tool(["--version=1", "out.png"]).returncode, 2, "--version takes no value")

    def test_help_that_cannot_be_written_fails(self):
        with open("/dev/full", "w") as full:
            result = subprocess.run([TOOL, "--help"], stdout=full, stderr=subprocess.PIPE, text=True,
                                    timeout=RUN_TIMEOUT_S)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "fenwarth-render: cannot write the usage: No space left on device\n"))

    def test_a_failed_write_leaves_nothing(self):
        """A file size limit makes every write past it fail, part-way through; the
        limit's signal is left as the system sets it, so the tool must cope with it."""
        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        for name, args in (("out.png", []), ("out.png", ["--palette"]), ("out.gif", ["--palette", "--unroll", "3"]),
                           ("out.webp", ["--flow", "3", "--palette"]), ("out.webp", ["--unroll", "3"])):
            with self.subTest(output=name, args=args):
                result = subprocess.run([TOOL, "--size", "300x200", "--seed", "3"] + args + [name], capture_output=True,
                                        text=True, cwd=self.directory.name, timeout=RUN_TIMEOUT_S,
                                        preexec_fn=limit_file_size)
                self.assertEqual(result.returncode, 1, "exit status; stderr %r" % result.stderr)
                self.assertEqual(result.stderr, "seed 3\nfenwarth-render: cannot write '%s': File too large\n" % name,
                                 "stderr")
                self.assertEqual(self.entries(), [], "files left in the output directory")

    def test_unwritable_outputs_leave_nothing(self):
        existing_directory = os.path.join(self.directory.name, "already-a-directory.png")
        os.mkdir(existing_directory)
        regular_file = os.path.join(self.directory.name, "a-file")
        open(regular_file, "w").close()
        # (output, why it cannot be written)
        targets = [
            (os.path.join(self.directory.name, "missing", "out.png"), "No such file or directory"),
            (existing_directory, "it is a directory"),
            (existing_directory + "/", "it is a directory"),
            (os.path.join(regular_file, "out.png"), "Not a directory"),
            (os.path.join(regular_file, "deeper", "out.png"), "Not a directory"),
        ]
        if os.geteuid() != 0:  # root writes into read-only directories
            read_only = os.path.join(self.directory.name, "read-only")
            os.mkdir(read_only)
            os.chmod(read_only, stat.S_IRUSR | stat.S_IXUSR)
            self.addCleanup(os.chmod, read_only, stat.S_IRWXU)
            targets.append((os.path.join(read_only, "out.png"), "Permission denied"))
        before = {d: self.entries(d) for d in (self.directory.name, existing_directory)}
        for target, why in targets:
            with self.subTest(output=target):
                result = run_tool(["--size", "4x3", "--seed", "1", target])
                self.assertEqual(result.returncode, 1, "exit status; stderr %r" % result.stderr)
                self.assertEqual(result.stderr, "fenwarth-render: cannot write '%s': %s\n" % (target, why), "stderr")
                for d, listing in before.items():
                    self.assertEqual(self.entries(d), listing, "entries of %s" % d)

    def test_output_replaces_an_old_file_with_ordinary_permissions(self):
        with open(self.out, "wb") as f:
            f.write(b"old")
        old_mask = os.umask(0o022)
        self.addCleanup(os.umask, old_mask)
        result = subprocess.run([TOOL, "--size", "5x4", "--seed", "9", "out.png"], capture_output=True, text=True,
                                cwd=self.directory.name, timeout=RUN_TIMEOUT_S)
        self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
        self.assertEqual(self.entries(), ["out.png"], "files in the output directory")
        self.assertEqual(kit.read_png(self.out).width, 5, "PNG width")
        mode = stat.S_IMODE(os.stat(self.out).st_mode)
        self.assertEqual(mode, 0o644, "mode got %o, want 644" % mode)


class Jobs(unittest.TestCase):
    """The same bytes for every number of threads, stills and animations alike."""

    def test_every_job_count_writes_the_same_file(self):
        cpus = os.cpu_count() or 1
        # Stills whose PNG data comes in many pieces, shrinking towards the end, the last ones a row each.
        cases = [
            (["--size", "700x400", "--seed", "11"], "out.png"),
            (["--size", "700x400", "--seed", "11", "--pictures", "3"], "out.png"),
            (["--size", "1200x219", "--seed", "4", "--palette", "--pictures", "2", "--steps", "5"], "out.png"),
            (["--size", "87x1501", "--seed", "8"], "out.png"),
            (["--size", "6000x40", "--seed", "3"], "out.png"),
            (["--size", "64x48", "--seed", "2", "--pictures", "2", "--unroll", "5"], "out.webp"),
            (["--size", "64x48", "--seed", "2", "--palette", "--pictures", "3", "--unroll", "5"], "out.gif"),
            (["--size", "64x48", "--seed", "2", "--palette", "--flow", "3"], "out.webp"),
            # More frames than threads, most of them made while the first is encoded.
            (["--size", "64x48", "--seed", "3", "--pictures", "2", "--unroll", "150"], "out.webp"),
            (["--size", "64x48", "--seed", "3", "--palette", "--flow", "150"], "out.gif"),
        ]
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            for args, name in cases:
                with self.subTest(args=args):
                    files = {}
                    for jobs in (["--jobs", "1"], ["--jobs", "2"], ["--jobs", "7"], ["--jobs", str(cpus + 1)], []):
                        out = os.path.join(directory, name)
                        result = run_tool(args + jobs + [out])
                        self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
                        with open(out, "rb") as f:
                            files[" ".join(jobs) or "default"] = f.read()
                    first = files["--jobs 1"]
                    for jobs, data in files.items():
                        self.assertTrue(data == first, "%s differs from --jobs 1" % jobs)

    def test_a_palette_still_of_several_pieces_matches_the_model(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            out = os.path.join(directory, "out.png")
            result = run_tool(["--size", "640x480", "--seed", "99", "--pictures", "2", "--palette", "--steps", "9",
                               "--jobs", "3", out])
            self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
            image = kit.read_png(out)
        want = render_model.render(640, 480, 99, 2, True, 9)
        self.assertEqual(image.palette, want.palette, "PLTE")
        tally = Tally()
        self.assertIsNone(first_pixel_difference(image.pixels, want, 1, tally))
        tally.report("several pieces")


class PngStream(unittest.TestCase):
    """A still's pieces, compressed apart, join into one zlib stream: zlib reads
    it to its end with nothing after it, and libpng reads it without a warning,
    to the same pixels."""

    def test_zlib_and_libpng_read_one_stream(self):
        cases = [
            ["--size", "40x30", "--seed", "5"],  # one piece
            # Pieces of one deflate block and of several, their last blocks ending at every bit of a byte.
            ["--size", "700x400", "--seed", "11"],
            ["--size", "6000x40", "--seed", "3"],  # rows longer than the smallest piece: the last pieces one row each
            ["--size", "1200x219", "--seed", "4", "--palette", "--pictures", "2"],
        ]
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            path = os.path.join(directory, "out.png")
            for args in cases:
                with self.subTest(args=args):
                    result = run_tool(args + [path])
                    self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
                    with open(path, "rb") as f:
                        data = f.read()
                    reader = zlib.decompressobj()
                    reader.decompress(b"".join(body for kind, body in kit._png_chunks(data) if kind == b"IDAT"))
                    self.assertTrue(reader.eof, "the zlib stream ends, its Adler-32 checked")
                    self.assertEqual(reader.unused_data, b"", "bytes after the zlib stream")
                    png = kit.read_png(data)
                    (width, height, _, rgb), = read_frames(path)
                    self.assertEqual((width, height), (png.width, png.height), "libpng's size")
                    self.assertIsNone(first_rgb_difference(rgb, png.image().rgb, width), "libpng against zlib")


class AnimationCase(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="fenwarth-render-test-")
        self.addCleanup(self.directory.cleanup)

    def render(self, args, name):
        out = os.path.join(self.directory.name, name)
        result = run_tool(args + [out])
        self.assertEqual(result.returncode, 0, "exit status; stderr %r" % result.stderr)
        return out

    def still(self, args):
        return kit.read_png(self.render(args, "still.png")).image().rgb


class Unroll(AnimationCase):
    """Frame k is the still of the pictures before, with the first ceil(k P / F)
    pixels of the last picture's spiral from the still of all of them."""

    def check(self, width, height, seed, pictures, frames, palette_args, name):
        base = ["--size", "%dx%d" % (width, height), "--seed", str(seed)] + palette_args
        got = read_frames(self.render(base + ["--pictures", str(pictures), "--unroll", str(frames)], name))
        if name.endswith(".webp"):
            got = as_shown(got, LAST_UNROLL_DELAY_MS)
        final = self.still(base + ["--pictures", str(pictures)])
        start = self.still(base + ["--pictures", str(pictures - 1)]) if pictures > 1 else bytes(3 * width * height)
        self.assertEqual(len(got), frames, "frames")
        order = render_model.spiral_order(width, height)
        total = width * height
        want = bytearray(start)
        drawn = 0
        for k, (w, h, delay, rgb) in enumerate(got, start=1):
            for (x, y) in order[drawn:(k * total + frames - 1) // frames]:
                i = 3 * (y * width + x)
                want[i:i + 3] = final[i:i + 3]
            drawn = (k * total + frames - 1) // frames
            self.assertEqual((w, h), (width, height), "frame %d size" % k)
            self.assertEqual(delay, LAST_UNROLL_DELAY_MS if k == frames else FRAME_DELAY_MS, "frame %d delay" % k)
            self.assertIsNone(first_rgb_difference(rgb, bytes(want), width), "frame %d" % k)
        self.assertEqual(got[-1][3], final, "the last frame is the still")

    def test_true_colour_webp(self):
        # Odd boxes, whose frames start at even offsets; the last, more frames than are encoded at once.
        for case in ((41, 30, 5, 1, 7), (41, 30, 5, 3, 4), (16, 10, 77, 2, 2), (1, 9, 3, 2, 9), (33, 29, 8, 2, 140)):
            with self.subTest(case=case):
                self.check(*case, [], "out.webp")

    def test_palette_gif_and_webp(self):
        for name in ("out.gif", "out.webp"):
            for case in ((41, 30, 5, 1, 7), (41, 30, 5, 4, 6), (10, 16, 8, 2, 3)):
                with self.subTest(output=name, case=case):
                    self.check(*case, ["--palette", "--steps", "17"], name)

    def test_more_frames_than_pixels(self):
        # Frames that add no pixel show the one before: GIF keeps them, WebP lengthens the one before.
        for name in ("out.gif", "out.webp"):
            with self.subTest(output=name):
                self.check(3, 2, 9, 2, 10, ["--palette"], name)
        self.check(3, 2, 9, 2, 10, [], "out.webp")


class Flow(AnimationCase):
    """Frame k is the still with the palette after T + k cycling steps."""

    def test_each_frame_is_its_steps_still(self):
        for name in ("out.gif", "out.webp"):
            # The last case comes back to the first frame's palette, the GIF's global colour table, at frame 64.
            for (width, height, seed, pictures, steps, frames) in ((40, 30, 6, 1, 0, 3), (21, 20, 12, 3, 62, 5),
                                                                   (9, 7, 3, 2, 5, 66)):
                with self.subTest(output=name, steps=steps, frames=frames):
                    base = ["--size", "%dx%d" % (width, height), "--seed", str(seed), "--pictures", str(pictures),
                            "--palette"]
                    got = read_frames(self.render(base + ["--steps", str(steps), "--flow", str(frames)], name))
                    if name.endswith(".webp"):
                        got = as_shown(got, FRAME_DELAY_MS)
                    self.assertEqual(len(got), frames, "frames")
                    for k, (w, h, delay, rgb) in enumerate(got):
                        want = self.still(base + ["--steps", str(steps + k)])
                        self.assertEqual((w, h, delay), (width, height, FRAME_DELAY_MS), "frame %d" % k)
                        self.assertIsNone(first_rgb_difference(rgb, want, width), "frame %d" % k)


class Progress(unittest.TestCase):
    """Progress on a terminal only, and never with --quiet."""

    ARGS = ["--size", "64x48", "--seed", "1", "--unroll", "20"]

    def run_on_terminal(self, args, status=0, watch=None):
        """stderr as the terminal got it. watch, if given, sees the output so far
        after every read."""
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen([TOOL] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=terminal)
            os.close(terminal)
            terminal = None
            output = b""
            while True:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:  # the terminal's other end closed
                    break
                if not chunk:
                    break
                output += chunk
                if watch:
                    watch(output.decode(errors="replace"))
            self.assertEqual(process.wait(timeout=RUN_TIMEOUT_S), status, "exit status; stderr %r" % output)
            return output.decode()
        finally:
            os.close(controller)
            if terminal is not None:
                os.close(terminal)

    def run_animation_on_terminal(self, extra):
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            return self.run_on_terminal(self.ARGS + extra + [os.path.join(directory, "out.webp")])

    def test_shown_on_a_terminal(self):
        output = self.run_animation_on_terminal([])
        self.assertIn("fenwarth-render: writing: 1 of 20 frames, 19 to go", output)
        self.assertTrue(output.rstrip("\r\n").endswith("\x1b[K"), "the line is cleared at the end: %r" % output)

    def test_silenced_by_quiet(self):
        self.assertEqual(self.run_animation_on_terminal(["--quiet"]).replace("\r\n", "\n"), "seed 1\n")

    def test_preparing_many_pictures_is_shown(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            output = self.run_on_terminal(["--size", "2x2", "--seed", "1", "--pictures", "300000",
                                           os.path.join(directory, "out.png")])
        self.assertIn("fenwarth-render: preparing: 1024 of 300000 pictures, 298976 to go", output)

    def test_cleared_before_an_error(self):
        """The output's directory goes while the pictures are drawn, so the file
        cannot be started once they are."""
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            going = os.path.join(directory, "going")
            os.mkdir(going)

            def remove_once_drawing(output):
                if "drawing:" in output and os.path.isdir(going):
                    os.rmdir(going)
            for name, args in (("out.webp", ["--unroll", "2"]), ("out.png", [])):
                with self.subTest(output=name):
                    os.makedirs(going, exist_ok=True)
                    target = os.path.join(going, name)
                    output = self.run_on_terminal(["--size", "4000x4000", "--seed", "1", "--pictures", "2", "--jobs",
                                                   "1"] + args + [target], status=1, watch=remove_once_drawing)
                    line = "fenwarth-render: cannot write '%s': No such file or directory\r\n" % target
                    self.assertTrue(output.endswith("\r\x1b[K" + line),
                                    "want the progress line cleared, then %r; got %r" % (line, output[-300:]))

    def test_not_shown_elsewhere(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            result = run_tool(self.ARGS + [os.path.join(directory, "out.webp")])
        self.assertEqual((result.returncode, result.stderr), (0, "seed 1\n"))


def temporary_files(directory):
    return [name for name in os.listdir(directory) if name.startswith(".fenwarth-render-")]


class Signals(unittest.TestCase):
    """An interrupt while the file is written removes it and ends the tool by
    that signal (SIGQUIT: status 1 and a line); one ignored when the tool started (nohup, a script's background
    job) stays ignored and the file is written."""

    # About a second and a half of writing, on one thread.
    ARGS = ["--size", "1280x720", "--seed", "5", "--unroll", "100", "--jobs", "1", "--quiet"]

    def signal_while_writing(self, signal_number, ignored):
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            def child():
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT leaves no core behind
                if ignored:
                    signal.signal(signal_number, signal.SIG_IGN)
            process = subprocess.Popen([TOOL] + self.ARGS + [os.path.join(directory, "out.webp")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=child)
            try:
                while not temporary_files(directory):
                    self.assertIsNone(process.poll(), "the tool ended before it started writing")
                    time.sleep(0.005)
                process.send_signal(signal_number)
                self.last_stderr = process.communicate(timeout=RUN_TIMEOUT_S)[1].decode()
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            return process.returncode, sorted(os.listdir(directory))

    def test_an_interrupt_removes_the_file(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(signal_number).name):
                self.assertEqual(self.signal_while_writing(signal_number, ignored=False), (-signal_number, []),
                                 "(exit status, files left)")

    def test_a_quit_ends_with_status_1_and_a_line(self):
        self.assertEqual(self.signal_while_writing(signal.SIGQUIT, ignored=False), (1, []),
                         "(exit status, files left)")
        self.assertIn("SIGQUIT", self.last_stderr)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        for signal_number in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=signal.Signals(signal_number).name):
                self.assertEqual(self.signal_while_writing(signal_number, ignored=True), (0, ["out.webp"]),
                                 "(exit status, files left)")


class Failures(unittest.TestCase):
    """What the system refuses ends the tool with status 1, one line, and nothing left."""

    def test_a_thread_that_cannot_be_started(self):
        def tight_memory():
            # Every thread's stack is as large as the stack limit, which the address space cannot hold.
            resource.setrlimit(resource.RLIMIT_STACK, (1 << 30, 1 << 30))
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            for name, args in (("out.png", []), ("out.webp", ["--unroll", "3"]),
                               ("out.gif", ["--palette", "--flow", "3"])):
                with self.subTest(output=name):
                    result = subprocess.run([TOOL, "--size", "64x48", "--seed", "1"] + args +
                                            [os.path.join(directory, name)], capture_output=True, text=True,
                                            timeout=RUN_TIMEOUT_S, preexec_fn=tight_memory)
                    self.assertEqual((result.returncode, result.stderr),
                                     (1, "seed 1\nfenwarth-render: cannot start a thread: "
                                         "Resource temporarily unavailable\n"))
                    self.assertEqual(os.listdir(directory), [], "files left")


    def test_an_encoder_without_memory_is_named(self):
        """Room for the pictures and the frame, not for the WebP encoder's work."""
        def tight_memory():
            resource.setrlimit(resource.RLIMIT_AS, (260 << 20, 260 << 20))
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            out = os.path.join(directory, "out.webp")
            result = subprocess.run([TOOL, "--size", "4000x4000", "--seed", "1", "--jobs", "1", "--unroll", "2", out],
                                    capture_output=True, text=True, timeout=RUN_TIMEOUT_S, preexec_fn=tight_memory)
            self.assertEqual((result.returncode, result.stderr),
                             (1, "seed 1\nfenwarth-render: cannot write '%s': frame 1: not enough memory to encode "
                                 "a frame\n" % out))
            self.assertEqual(os.listdir(directory), [], "files left")


class Sanitized(unittest.TestCase):
    """The tool under AddressSanitizer, LeakSanitizer and UBSan: every format
    and animation, a failed write, and a GIF flow long enough for frames with
    and without a colour table of their own."""

    def test_nothing_leaks_or_goes_astray(self):
        checked = os.environ["FENWARTH_RENDER_CHECKED"]
        cases = [
            (["--size", "30x20", "--palette", "--flow", "66"], "out.gif", 0),
            (["--size", "30x20", "--palette", "--pictures", "2", "--unroll", "7"], "out.gif", 0),
            (["--size", "30x20", "--palette", "--flow", "5"], "out.webp", 0),
            (["--size", "30x20", "--pictures", "2", "--unroll", "9"], "out.webp", 0),
            (["--size", "30x20", "--pictures", "2"], "out.png", 0),
            (["--size", "300x200", "--palette", "--flow", "4"], "out.gif", 1),  # past the file-size limit
        ]
        with tempfile.TemporaryDirectory(prefix="fenwarth-render-test-") as directory:
            for args, name, status in cases:
                with self.subTest(args=args, output=name):
                    limit = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))) if status else None
                    result = subprocess.run([checked, "--seed", "7", "--jobs", "3"] + args +
                                            [os.path.join(directory, name)], capture_output=True, text=True,
                                            timeout=RUN_TIMEOUT_S, preexec_fn=limit)
                    self.assertEqual(result.returncode, status, "exit status; stderr %r" % result.stderr)
                    self.assertNotIn("Sanitizer", result.stderr, "stderr")
                    self.assertNotIn("runtime error", result.stderr, "stderr")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    TOOL = os.path.abspath(sys.argv.pop(1))
    FRAME_DUMP = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
