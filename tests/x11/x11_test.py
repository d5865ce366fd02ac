"""The X11 program on real servers: private Xvfb displays (24-bit, 16-bit, 8-bit
PseudoColor) and the two-monitor nested Xephyr, started and stopped by pid through
tools/lib/test-env.sh. The tests play the screen-saver daemon's part by its
documented convention (a window of their own handed over in XSCREENSAVER_WINDOW,
DISPLAY=:N.0, the rewritten --root, SIGTERM) and compare what the windows show,
read by x11_probe, with fenwarth-render for each area's size and seed.

usage: x11_test.py FENWARTH FENWARTH_RENDER X11_PROBE [unittest arguments]"""
import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "kit"))
import picture_kit as kit  # noqa: E402

PICTURE_DEADLINE_S = 10   # a picture here takes well under 1 s; the pause after it at least 10 s
SECOND_PICTURE_DEADLINE_S = 30  # the 10-20 s pause, then the picture
END_DEADLINE_S = 5  # to notice a hang, not to time the end
POLL_S = 0.1

FENWARTH = PROBE = None


def snap(display, window="root"):
    """What the window (or the root) shows, read by x11_probe: an Image."""
    with tempfile.TemporaryDirectory(prefix="fenwarth-x11-snap-") as directory:
        out = os.path.join(directory, "snap.ppm")
        subprocess.run([PROBE, "snap", str(window), out], check=True, env=dict(os.environ, DISPLAY=display),
                       timeout=30)
        with open(out, "rb") as f:
            return kit.read_ppm(f.read())


def saver_environment(display, env):
    """The caller's environment for the display, without a daemon's window unless env gives one."""
    environment = dict(os.environ, DISPLAY=display)
    environment.pop("XSCREENSAVER_WINDOW", None)
    environment.update(env or {})
    return environment


class Saver:
    """A running fenwarth; ended (and reaped) by the test or at tearDown."""

    def __init__(self, display, args, env=None, preexec_fn=None):
        self.process = subprocess.Popen([FENWARTH] + args, env=saver_environment(display, env), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=preexec_fn)

    def end(self, signal_number=signal.SIGTERM):
        """Sends the signal; the exit status, or None when it did not end in time."""
        self.process.send_signal(signal_number)
        return self.wait()

    def wait(self):
        try:
            return self.process.wait(timeout=END_DEADLINE_S)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        return self.process.stderr.read().decode() if self.process.poll() is not None else "(still running)"

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class Kept:
    """What x11_probe makes and keeps until its stdin ends: a window, or monitors."""

    def __init__(self, display, *args):
        self.process = subprocess.Popen([PROBE] + [str(a) for a in args], env=dict(os.environ, DISPLAY=display),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.line = self.process.stdout.readline().strip()
        assert self.line, "x11_probe %s said nothing" % (args,)

    def destroy(self):
        self.process.stdin.write("destroy\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "destroyed"

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


SHM_DEST = 0o1000  # the segment is removed once the last process detaches it


def shm_segments_of(pid, marked_only=False):
    """Shared-memory segments the process created, still in the system."""
    with open("/proc/sysvipc/shm") as f:
        header = f.readline().split()
        rows = [dict(zip(header, line.split())) for line in f]
    return [row["shmid"] for row in rows if int(row["cpid"]) == pid and
            (not marked_only or int(row["perms"], 8) & SHM_DEST)]


class ServerTest(unittest.TestCase):
    """One or more servers for the whole class; the saver and windows of each test closed after it."""
    SCREENS = {}  # name: Xvfb's screen and further arguments, or "dual"

    @classmethod
    def setUpClass(cls):
        cls.servers = kit.XServers()
        cls.display = {}
        try:
            for name, screen in cls.SCREENS.items():
                cls.display[name] = cls.servers.dual() if screen == "dual" else cls.servers.xvfb(*screen)
        except Exception:
            cls.servers.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.servers.stop()

    def setUp(self):
        self.opened = []

    def tearDown(self):
        for thing in reversed(self.opened):
            thing.close()

    def saver(self, display, args, **kwargs):
        saver = Saver(display, args, **kwargs)
        self.opened.append(saver)
        return saver

    def holder(self, display, width, height, x=0, y=0):
        """A window of the test's, as a daemon makes; its id in .line."""
        holder = Kept(display, "hold", width, height, x, y)
        self.opened.append(holder)
        return holder

    def monitors(self, display, *geometries):
        """RandR monitors for this test: [*]WxH+X+Y, * the primary."""
        self.opened.append(Kept(display, "monitors", *geometries))

    def wait_for(self, display, window, want, deadline_s, region=None, what="the picture"):
        """Polls the window until it (or its region x, y, w, h) shows want, an Image or a list of them."""
        return kit.poll_until_equal(lambda: snap(display, window).crop(*region) if region else snap(display, window),
                                    want, deadline_s, what)

    @contextlib.contextmanager
    def case(self, **parameters):
        """A sub-test for one row of a table; what it opened is closed after it."""
        mark = len(self.opened)
        with self.subTest(**parameters):
            try:
                yield
            finally:
                for thing in reversed(self.opened[mark:]):
                    thing.close()
                del self.opened[mark:]

    def wait_for_areas(self, display, window, seed, areas, black=()):
        """Each area (x, y, w, h, the primary's first) shows its monitor's picture; the black regions stay black."""
        for index, (x, y, w, h) in enumerate(areas):
            self.wait_for(display, window, kit.still((w, h), kit.monitor_seed(seed, index)), PICTURE_DEADLINE_S,
                          region=(x, y, w, h), what="area %d's picture" % index)
        self.assert_black(display, window, black)

    def assert_black(self, display, window, regions, what="outside the monitors"):
        shot = snap(display, window)
        for x, y, w, h in regions:
            self.assertIsNone(kit.first_difference(shot.crop(x, y, w, h), kit.black(w, h)),
                              "%s, %s" % (what, (x, y, w, h)))


class FirstPicture(ServerTest):
    SCREENS = {"24": ["640x480x24"], "16": ["320x240x16"], "no-shm": ["320x240x24", "-extension", "MIT-SHM"]}

    def test_given_window_shows_it_and_repaints_it(self):
        display = self.display["24"]
        window = self.holder(display, 320, 200, 40, 30)
        self.saver(display, ["-window-id", window.line, "-seed", "7"])
        self.wait_for(display, window.line, kit.still((320, 200), 7), PICTURE_DEADLINE_S, what="picture 1")
        # An exposure after the window was cleared is repainted from memory.
        subprocess.run([PROBE, "clear", window.line], check=True, env=dict(os.environ, DISPLAY=display))
        self.wait_for(display, window.line, kit.still((320, 200), 7), PICTURE_DEADLINE_S,
                      what="picture 1 after Expose")

    def test_own_window_by_default(self):
        display = self.display["24"]
        saver = self.saver(display, ["-seed", "3000000000"])
        deadline = time.monotonic() + PICTURE_DEADLINE_S
        found = ""
        while not found and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^Fenwarth$"], capture_output=True, text=True,
                                   env=dict(os.environ, DISPLAY=display)).stdout.split()
            time.sleep(POLL_S)
        self.assertTrue(found, "no window named Fenwarth appeared")
        self.wait_for(display, found[0], kit.still((640, 480), 3000000000), PICTURE_DEADLINE_S)
        # Closed as a window manager closes it; what a person does at a desktop.
        subprocess.run([PROBE, "close", found[0]], check=True, env=dict(os.environ, DISPLAY=display))
        self.assertEqual(saver.wait(), 0, "exit status after the close")

    def test_sixteen_bits_get_the_nearest_colour_of_their_format(self):
        display = self.display["16"]
        self.saver(display, ["-root", "-seed", "99"])
        # A 5- or 6-bit channel holds the level nearest to v, read back widened to 8 bits.
        def nearest(v, bits):
            top = (1 << bits) - 1
            return ((v * top + 127) // 255 * 255 + top // 2) // top
        want = kit.Image(320, 240, bytes(nearest(v, 6 if i % 3 == 1 else 5)
                                         for i, v in enumerate(kit.still((320, 240), 99).rgb)))
        self.wait_for(display, "root", want, PICTURE_DEADLINE_S)

    def test_without_shared_memory_through_the_connection(self):
        display = self.display["no-shm"]
        saver = self.saver(display, ["-root", "-seed", "12"])
        self.wait_for(display, "root", kit.still((320, 240), 12), PICTURE_DEADLINE_S)
        self.assertEqual(shm_segments_of(saver.process.pid), [], "segments made for a server without MIT-SHM")


class SecondPicture(ServerTest):
    SCREENS = {"24": ["640x480x24"]}

    def test_follows_the_pause_in_the_given_window(self):
        display = self.display["24"]
        window = self.holder(display, 320, 200, 40, 30)
        self.saver(display, ["-window-id", window.line, "-seed", "7"])
        self.wait_for(display, window.line, kit.still((320, 200), 7), PICTURE_DEADLINE_S, what="picture 1")
        self.wait_for(display, window.line, kit.still((320, 200), 7, pictures=2), SECOND_PICTURE_DEADLINE_S,
                      what="picture 2")


class PaletteFlow(ServerTest):
    SCREENS = {"8": ["480x360x8"]}

    def steps_shown(self, display, window, size, seed, at=(0, 0)):
        """Waits for the finished picture (at the place given); then the cycling steps it shows, until two differ."""
        stills = kit.palette_stills(size, seed)
        deadline = time.monotonic() + PICTURE_DEADLINE_S
        shown = []
        while len(set(shown)) < 2:
            shot = self.wait_for(display, window, stills, max(0, deadline - time.monotonic()), (*at, *size),
                                 "a palette still (steps seen %s; against step 0)" % shown)
            shown.append(stills.index(shot))
            time.sleep(POLL_S)
        return shown

    def colormaps(self, display, window):
        out = subprocess.run([PROBE, "colormaps", window], check=True, capture_output=True, text=True,
                             env=dict(os.environ, DISPLAY=display)).stdout.split()
        return dict(zip(out[0::2], out[1::2]))

    def test_flows_and_gives_the_colormap_back(self):
        display = self.display["8"]
        cases = [
            # the window (a holder's x, y, w, h, or the root), seed, the signal that ends it
            ((100, 50, 256, 160), 14, signal.SIGTERM),
            (None, 2026, signal.SIGHUP),
        ]
        for place, seed, signal_number in cases:
            with self.case(window=place or "root"):
                window = self.holder(display, *place[2:], *place[:2]).line if place else "root"
                size = place[2:] if place else (480, 360)
                kit.palette_stills(size, seed)  # made first: they take longer than the pause after picture 1
                before = self.colormaps(display, window)
                saver = self.saver(display, (["-window-id", window] if place else ["-root"]) + ["-seed", str(seed)])
                shown = self.steps_shown(display, window, size, seed)
                self.assertGreater(len(set(shown)), 1, "the palette turns: steps seen %s" % shown)
                self.assertEqual(saver.end(signal_number), 0, "exit status")
                after = self.colormaps(display, window)
                self.assertEqual((after["window"], after["installed"]), (before["window"], before["default"]),
                                 "the window's colormap and the installed one after the end; before %s" % before)
                self.assertEqual(after["default"], before["default"], "the default colormap")

    def test_monitors_after_the_primary_stay_black(self):
        display = self.display["8"]
        self.monitors(display, "240x360+0+0", "*240x200+240+0")
        saver = self.saver(display, ["-root", "-seed", "31"])
        self.steps_shown(display, "root", (240, 200), 31, at=(240, 0))
        self.assert_black(display, "root", [(0, 0, 240, 360), (240, 200, 240, 160)], "black")
        self.assertEqual(saver.end(), 0, "exit status")


class Monitors(ServerTest):
    SCREENS = {"dual": "dual", "randr": ["480x360x24"]}

    def test_root_gets_a_picture_on_each_monitor(self):
        cases = [
            # display, RandR monitors the test defines, seed, the areas (primary first), black regions
            ("dual", [], 5, [(0, 0, 1024, 768), (1024, 0, 800, 600)], []),
            ("randr", ["240x360+0+0", "*240x200+240+0"], 9, [(240, 0, 240, 200), (0, 0, 240, 360)],
             [(240, 200, 240, 160)]),
        ]
        for name, monitors, seed, areas, black in cases:
            with self.case(display=name):
                display = self.display[name]
                if monitors:
                    self.monitors(display, *monitors)
                self.saver(display, ["--root", "-seed", str(seed)])
                self.wait_for_areas(display, "root", seed, areas, black)

    def test_windows_get_their_part_on_each_monitor_and_black_elsewhere(self):
        display = self.display["dual"]
        cases = [
            # window x, y, w, h; its areas in window coordinates, primary's first; black regions
            ((0, 0, 1824, 768), [(0, 0, 1024, 768), (1024, 0, 800, 600)], [(1024, 600, 800, 168)]),
            ((824, 400, 400, 300), [(0, 0, 200, 300), (200, 0, 200, 200)], [(200, 200, 200, 100)]),
            ((1100, 100, 300, 200), [(0, 0, 300, 200)], []),
        ]
        for (x, y, w, h), areas, black in cases:
            with self.case(window=(x, y, w, h)):
                window = self.holder(display, w, h, x, y)
                saver = self.saver(display, ["-window-id", window.line, "-seed", "21"])
                self.wait_for_areas(display, window.line, 21, areas, black)
                self.assertEqual(saver.end(), 0, "exit status")


class Ending(ServerTest):
    SCREENS = {"24": ["1024x768x24"]}

    def started(self, args, **kwargs):
        """A saver seen holding its shared image, the segment already marked for removal."""
        saver = self.saver(self.display["24"], args, **kwargs)
        deadline = time.monotonic() + PICTURE_DEADLINE_S
        while not shm_segments_of(saver.process.pid, marked_only=True):
            self.assertIsNone(saver.process.poll(), "ended early: %s" % saver.stderr())
            self.assertLess(time.monotonic(), deadline, "no shared-memory segment of its own appeared")
            time.sleep(POLL_S / 10)
        return saver

    def test_signals_end_it_with_nothing_left(self):
        for signal_number in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(signal=signal_number.name):
                saver = self.started(["-root", "-seed", "1"])
                pid = saver.process.pid
                self.assertEqual(saver.end(signal_number), 0, "exit status")
                self.assertEqual(saver.stderr(), "seed 1\n")
                self.assertEqual(shm_segments_of(pid), [], "segments left")

    def test_killed_leaves_no_segment(self):
        saver = self.started(["-root"])
        pid = saver.process.pid
        self.assertEqual(saver.end(signal.SIGKILL), -signal.SIGKILL)
        # The server detaches once it sees the connection closed.
        deadline = time.monotonic() + END_DEADLINE_S
        while shm_segments_of(pid) and time.monotonic() < deadline:
            time.sleep(POLL_S)
        self.assertEqual(shm_segments_of(pid), [], "segments left")

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        saver = self.started(["-root"], preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        saver.process.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        self.assertIsNone(saver.process.poll(), "ended by an ignored SIGHUP")
        self.assertEqual(saver.end(), 0, "exit status")

    def test_daemon_window_and_its_destruction(self):
        display = self.display["24"]
        root_before = snap(display).crop(0, 0, 100, 100)
        window = self.holder(display, 300, 200, 400, 300)
        number = display.lstrip(":")
        saver = self.saver(":%s.0" % number, ["--root", "-seed", "8"], env={"XSCREENSAVER_WINDOW": window.line})
        self.wait_for(display, window.line, kit.still((300, 200), 8), PICTURE_DEADLINE_S)
        self.assertEqual(snap(display).crop(0, 0, 100, 100), root_before, "the root was drawn on")
        pid = saver.process.pid
        window.destroy()
        self.assertEqual(saver.wait(), 0, "exit status after the window's destruction")
        self.assertEqual(shm_segments_of(pid), [], "segments left")


def run_saver(args, display, env=None):
    return subprocess.run([FENWARTH] + args, env=saver_environment(display, env), capture_output=True, text=True,
                          timeout=30)


class CommandLine(ServerTest):
    def test_help(self):
        for option in ["-help", "--help"]:
            result = run_saver([option], ":0.bogus")
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertTrue(result.stdout.startswith("usage: fenwarth"), result.stdout)

    def test_install_puts_it_where_daemons_look(self):
        with tempfile.TemporaryDirectory(prefix="fenwarth-x11-install-") as prefix:
            subprocess.run(["cmake", "--install", os.environ["FENWARTH_BUILD_DIR"], "--prefix", prefix], check=True,
                           capture_output=True)
            installed = os.path.join(prefix, "libexec", "xscreensaver", "fenwarth")
            result = subprocess.run([installed, "--help"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, "%s --help: %r" % (installed, result.stderr))


class BadInput(ServerTest):
    SCREENS = {"24": ["320x240x24"], "staticcolor": ["320x240x8", "-cc", "2"]}  # class 2: StaticColor

    def test_errors_say_one_line_and_end(self):
        display = self.display["24"]
        cases = [
            # arguments, environment, display, status, text in the one line
            (["-bogus"], {}, display, 2, "'-bogus'"),
            (["-seed", "4294967296"], {}, display, 2, "'4294967296'"),
            (["-window-id", "zz"], {}, display, 2, "'zz'"),
            (["-window-id"], {}, display, 2, "'-window-id' needs a value"),
            (["-root"], {"XSCREENSAVER_WINDOW": "nonsense"}, display, 2, "XSCREENSAVER_WINDOW"),
            # Arguments are judged before any display is opened.
            (["-seed", "x"], {}, ":0.bogus", 2, "'x'"),
            (["-root"], {}, ":0.bogus", 1, "cannot open display"),
            (["-display", ":0.bogus"], {}, display, 1, "cannot open display ':0.bogus'"),
            (["-window-id", "0x1fffff0"], {}, display, 1, "no window 0x1fffff0"),
            (["-root"], {"XSCREENSAVER_WINDOW": "0x1fffff0"}, display, 1, "no window 0x1fffff0"),
            (["-root"], {}, self.display["staticcolor"], 1, "neither TrueColor nor 8-bit PseudoColor"),
        ]
        for args, env, on, status, text in cases:
            with self.subTest(args=args, env=env):
                result = run_saver(args, on, env)
                self.assertEqual(result.returncode, status, "exit status; stderr %r" % result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, "one line: %r" % result.stderr)
                self.assertIn(text, result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    FENWARTH, render_tool, PROBE = (os.path.abspath(sys.argv.pop(1)) for _ in range(3))
    kit.use_render_tool(render_tool)
    unittest.main(verbosity=2)
