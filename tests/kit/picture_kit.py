"""What every front-end's picture tests share to say "the screen equals
fenwarth-render": the render tool's stills (cached), the 64 palette stills, the
monitor seed rule, one PNG and one PPM reader, images and their first
difference, a poll until a capture equals what is expected (or shows a picture
and its palette's flow), private X servers and Wayland compositors, and a
suite's running programs, its test classes' hosts and its command line.
Standard library only. A suite keeps of its own only how it starts the
front-end with seed S at W x H and how it takes a screenshot (an Image).

    import picture_kit as kit
    kit.use_render_tool(path)
    want = kit.still((320, 200), seed=7)
    kit.poll_until_equal(lambda: my_screenshot(), want, 10, "picture 1")
"""
import contextlib
import functools
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

MONITOR_SEED_STEP = 0x9E3779B9  # monitor i after the primary is seeded first + i x this
STEPS_A_CYCLE = 64              # the shown palette repeats after this many cycling steps
STATIC_ENTRIES = 20             # the logical palette's first entries, which never turn
ANIMATED_ENTRIES = 192          # the entries after them, three ramps of 64 levels interleaved
RENDER_TIMEOUT_S = 120
POLL_S = 0.1
END_DEADLINE_S = 5  # to notice a hang, not to time the end

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_ENV = os.path.join(ROOT, "tools", "lib", "test-env.sh")

_render_tool = None


def monitor_seed(first, index):
    """The seed of monitor index (0: the primary) when the primary's is first."""
    return (first + index * MONITOR_SEED_STEP) & 0xFFFFFFFF


# Images.

class Image:
    """8-bit RGB pixels, row by row; equal when size and pixels are."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def __eq__(self, other):
        return isinstance(other, Image) and (self.width, self.height, self.rgb) == (
            other.width, other.height, other.rgb)

    def __hash__(self):
        return hash((self.width, self.height, self.rgb))

    def __repr__(self):
        return "Image(%d x %d)" % (self.width, self.height)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        """The part at (x, y) of that size."""
        rows = (3 * ((y + r) * self.width + x) for r in range(height))
        return Image(width, height, b"".join(self.rgb[start:start + 3 * width] for start in rows))


def black(width, height):
    return Image(width, height, bytes(3 * width * height))


def difference_message(differing, total, x, y, got, expected):
    """The one wording of a failed pixel comparison."""
    return "%d of %d pixels differ; first difference at (%d, %d): got %s, expected %s" % (
        differing, total, x, y, tuple(got), tuple(expected))


def first_difference(got, expected):
    """None when the two Images are equal, else what differs: the sizes, or
    how many pixels and the first one."""
    if (got.width, got.height) != (expected.width, expected.height):
        return "got %d x %d, expected %d x %d" % (got.width, got.height, expected.width, expected.height)
    if got.rgb == expected.rgb:
        return None
    differing = [i for i in range(0, len(got.rgb), 3) if got.rgb[i:i + 3] != expected.rgb[i:i + 3]]
    i = differing[0]
    return difference_message(len(differing), got.width * got.height, i // 3 % got.width, i // 3 // got.width,
                              got.rgb[i:i + 3], expected.rgb[i:i + 3])


def poll_until_equal(capture, expected, seconds, what="the picture"):
    """Calls capture() (an Image) until it equals expected, an Image or a list
    of them (any one); returns that capture. After seconds, AssertionError with
    the last capture's first difference (against the list's first)."""
    candidates = expected if isinstance(expected, (list, tuple)) else [expected]
    deadline = time.monotonic() + seconds
    while True:
        shot = capture()
        if shot in candidates:
            return shot
        if time.monotonic() > deadline:
            raise AssertionError("%s did not show within %g s: %s" % (what, seconds,
                                                                      first_difference(shot, candidates[0])))
        time.sleep(POLL_S)


# Readers.

class PngError(Exception):
    pass


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_RGB, PNG_INDEXED, PNG_RGBA = 2, 3, 6


class Png:
    """A decoded PNG as stored: pixels (bytes, filters undone) and the palette
    ([(r, g, b)], or None for RGB and RGBA)."""

    def __init__(self, width, height, colour_type, pixels, palette):
        self.width, self.height, self.colour_type = width, height, colour_type
        self.pixels, self.palette = pixels, palette

    def image(self):
        """The colours it shows (a screenshot's alpha, always opaque, dropped)."""
        if self.colour_type == PNG_RGBA:
            rgb = bytearray(3 * self.width * self.height)
            for channel in range(3):
                rgb[channel::3] = self.pixels[channel::4]
            return Image(self.width, self.height, rgb)
        if self.palette is None:
            return Image(self.width, self.height, self.pixels)
        colours = [bytes(c) for c in self.palette]
        return Image(self.width, self.height, b"".join(colours[i] for i in self.pixels))


def _png_chunks(data):
    pos = len(PNG_SIGNATURE)
    while pos < len(data):
        if pos + 8 > len(data):
            raise PngError("truncated chunk header at byte %d" % pos)
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc_bytes = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(crc_bytes) != 4:
            raise PngError("truncated %r chunk" % kind)
        if zlib.crc32(kind + body) != struct.unpack(">I", crc_bytes)[0]:
            raise PngError("bad CRC in %r chunk" % kind)
        yield kind, body
        pos += 12 + length


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data holds %d bytes, want %d" % (len(raw), height * (stride + 1)))
    out = bytearray(height * stride)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            # Paeth, written out: the browser's screenshots use it on every row.
            for i in range(bpp):
                line[i] = (line[i] + previous[i]) & 0xFF
            for i in range(bpp, stride):
                a, b, c = line[i - bpp], previous[i], previous[i - bpp]
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - c - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise PngError("row %d has unknown filter %d" % (y, kind))
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return bytes(out)


def read_png(source):
    """A Png from a path or PNG bytes: 8-bit RGB, RGBA or indexed, not interlaced.
    Every structural fault raises PngError."""
    if isinstance(source, (bytes, bytearray)):
        data = bytes(source)
    else:
        with open(source, "rb") as f:
            data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        raise PngError("no PNG signature")
    header = palette = None
    idat, kinds = [], []
    for kind, body in _png_chunks(data):
        kinds.append(kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            if len(body) % 3:
                raise PngError("PLTE of %d bytes" % len(body))
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or header is None:
        raise PngError("chunks %r: want IHDR first and IEND last" % kinds)
    width, height, depth, colour_type, compression, filtering, interlace = header
    if depth != 8 or colour_type not in (PNG_RGB, PNG_INDEXED, PNG_RGBA) or (compression, filtering, interlace) != (0, 0, 0):
        raise PngError("IHDR %r: want 8-bit RGB, RGBA or indexed, not interlaced" % (header,))
    if colour_type == PNG_INDEXED and palette is None:
        raise PngError("indexed image without PLTE")
    pixels = _unfilter(zlib.decompress(b"".join(idat)), width, height,
                         {PNG_RGB: 3, PNG_RGBA: 4, PNG_INDEXED: 1}[colour_type])
    return Png(width, height, colour_type, pixels, palette)


def read_ppm(data):
    """An Image from binary PPM bytes (P6, maxval 255; comments allowed)."""
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError("not an 8-bit P6 image: %s" % fields)
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, data[position + 1:position + 1 + 3 * width * height])


# The render tool's stills.

def use_render_tool(path):
    """The fenwarth-render that still() runs."""
    global _render_tool
    _render_tool = os.path.abspath(path) if path else None


def _render(size, seed, pictures, palette, steps):
    """fenwarth-render's PNG (a Png) of size (w, h) and seed after that many
    pictures; in palette mode indexed, with the palette after that many steps."""
    if not _render_tool or not os.access(_render_tool, os.X_OK):
        raise AssertionError("fenwarth-render not found at %r: build the native preset "
                             "(cmake --build --preset native), as tools/test does" % _render_tool)
    args = [_render_tool, "--quiet", "--size", "%dx%d" % tuple(size), "--seed", str(seed), "--pictures", str(pictures)]
    if palette:
        args += ["--palette", "--steps", str(steps)]
    with tempfile.TemporaryDirectory(prefix="fenwarth-kit-render-") as directory:
        out = os.path.join(directory, "still.png")
        subprocess.run(args + [out], check=True, capture_output=True, timeout=RENDER_TIMEOUT_S)
        return read_png(out)


@functools.lru_cache(maxsize=None)
def still(size, seed, pictures=1, palette=False, steps=0):
    """fenwarth-render's Image of size (w, h) and seed after that many pictures;
    in palette mode after that many cycling steps. Cached."""
    return _render(size, seed, pictures, palette, steps).image()


@functools.lru_cache(maxsize=None)
def palette_stills(size, seed, pictures=1):
    """The 64 palette-mode stills, one for each cycling step of a cycle (the
    list's index); what a flowing palette may show once the picture is done.
    Cached. Made from one render: a step turns the ramps' entries one level
    (three entries) on, so still T is the entries of step 0 through its palette
    turned T steps."""
    png = _render(size, seed, pictures, True, 0)
    colours = png.palette
    stills = []
    for steps in range(STEPS_A_CYCLE):
        turned = colours[:STATIC_ENTRIES] + [
            colours[STATIC_ENTRIES + (3 * steps + j) % ANIMATED_ENTRIES] for j in range(ANIMATED_ENTRIES)]
        rgb = bytearray(3 * png.width * png.height)
        for channel in range(3):
            table = bytes(c[channel] for c in turned) + bytes(256 - len(turned))
            rgb[channel::3] = png.pixels.translate(table)
        stills.append(Image(png.width, png.height, rgb))
    return stills


def poll_until_drawn(capture, size, seed, palette, seconds, what="picture 1"):
    """Polls until picture 1 of seed at size shows; in palette mode until one
    step's still shows and then another's, so the palette flows."""
    if not palette:
        poll_until_equal(capture, still(size, seed), seconds, what)
        return
    stills = palette_stills(size, seed)
    first = stills.index(poll_until_equal(capture, stills, seconds, what))
    poll_until_equal(capture, stills[:first] + stills[first + 1:], seconds, "the palette's flow after " + what)


# Private X servers and Wayland compositors.

class _ShellHosts:
    """Hosts of a test's own, started through the project's shell functions
    (tools/lib/test-env.sh: every pid recorded in one state folder) and
    stopped by pid, with that folder."""
    PREFIX = "h"  # of each start's name

    def __init__(self):
        self.state = tempfile.mkdtemp(prefix="fenwarth-%s-" % type(self).__name__.lower())
        self.started = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def _run(self, function, *args):
        result = subprocess.run(["bash", "-c", '. "$0"; "$@"', TEST_ENV, function, self.state] + list(args),
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (function, result.stderr))
        return result.stdout

    def _start(self, function, *args):
        """A start under a name of its own; what the function printed."""
        self.started += 1
        return self._run(function, "%s%d" % (self.PREFIX, self.started), *args)

    def stop(self):
        """Stops every host started, by pid, and removes their folders."""
        try:
            self._run("env_stop")
        finally:
            shutil.rmtree(self.state, ignore_errors=True)


class XServers(_ShellHosts):
    """X servers of a test's own (-displayfd); each start returns its ":N"."""
    PREFIX = "x"

    def xvfb(self, screen, *extra):
        """An Xvfb of one screen WxHxD (further arguments are Xvfb's)."""
        return self._start("env_start_server", "--", "Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                           "-screen", "0", screen, *extra).strip()

    def dual(self):
        """Two monitors, 1024 x 768 (primary) and 800 x 600 to its right: Xinerama
        heads of a nested Xephyr with a window manager."""
        return self._start("env_start_dual_display").strip()


class WaylandCompositors(_ShellHosts):
    """Headless compositors of a test's own (sway and cage as nobody, Weston),
    each in a runtime folder of its own. Each start returns the variables a
    client needs (XDG_RUNTIME_DIR, WAYLAND_DISPLAY; SWAYSOCK for sway)."""
    PREFIX = "w"

    def _variables(self, function, *args):
        return dict(line.split("=", 1) for line in self._start(function, *args).splitlines())

    def sway(self, *outputs):
        """Headless sway with outputs "MODE X,Y SCALE" (HEADLESS-1, -2, ...); by
        default the table's (1024x768 at 0,0 scale 1; 800x600 at 1024,0 scale 2)."""
        return self._variables("env_start_sway", *outputs)

    def cage(self, *command):
        """cage headless with two outputs of 1280 x 720 side by side, running
        the command as its one client (as nobody); CAGE_PID is its parent."""
        return self._variables("env_start_cage", *command)

    def weston(self, size):
        """Weston's headless back-end, one output of size (w, h): no layer shell, no seat."""
        return self._variables("env_start_weston", "%dx%d" % tuple(size))


# A suite's programs, classes and command line.

class Running:
    """A program under test, its output piped; ended (and reaped) by the test,
    or by close() after it."""

    def __init__(self, args, env, preexec_fn=None):
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=preexec_fn)

    def end(self, signal_number=signal.SIGTERM):
        """Sends the signal; the exit status (-N: ended by signal N, as a stop
        signal should end it), or None when it did not end in time."""
        self.process.send_signal(signal_number)
        return self.wait()

    def wait(self, seconds=END_DEADLINE_S):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.process.poll() is None

    def stderr(self):
        return self.process.stderr.read().decode() if not self.running() else "(still running)"

    def close(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class HostTest(unittest.TestCase):
    """Hosts of the class's own (HOSTS: XServers or WaylandCompositors, as
    cls.hosts), started by start_hosts() once for the whole class and stopped
    after it; what a test keeps (keep()) is closed after the test, the last
    first, and what a case of a table keeps after that case."""
    HOSTS = None

    @classmethod
    def start_hosts(cls):
        pass

    @classmethod
    def setUpClass(cls):
        cls.hosts = cls.HOSTS()
        try:
            cls.start_hosts()
        except Exception:
            cls.hosts.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.hosts.stop()

    def setUp(self):
        self.opened = []

    def tearDown(self):
        for thing in reversed(self.opened):
            thing.close()

    def keep(self, thing):
        """thing (it has close()), closed when the test or the case ends."""
        self.opened.append(thing)
        return thing

    @contextlib.contextmanager
    def case(self, **parameters):
        """A sub-test for one row of a table; what it kept is closed after it."""
        mark = len(self.opened)
        with self.subTest(**parameters):
            try:
                yield
            finally:
                for thing in reversed(self.opened[mark:]):
                    thing.close()
                del self.opened[mark:]


def suite_tools(usage):
    """A suite's command line, FRONT-END FENWARTH-RENDER HELPER [unittest
    arguments]: the three, absolute and taken off sys.argv for unittest, with
    the render tool put in use; the usage and an exit without them."""
    if len(sys.argv) < 4:
        sys.exit(usage)
    tools = [os.path.abspath(sys.argv.pop(1)) for _ in range(3)]
    use_render_tool(tools[1])
    return tools
