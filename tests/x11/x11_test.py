"""fenwarth's X11 side on real servers: private Xvfb displays (24-bit, 16-bit, 8-bit
PseudoColor) and the two-monitor nested Xephyr, started and stopped by pid through
tools/lib/test-env.sh. The tests play the screen-saver daemon's part by its
documented convention (a window of their own handed over in XSCREENSAVER_WINDOW,
DISPLAY=:N.0, the rewritten --root, SIGTERM) and compare what the windows show,
read by x11_probe, with fenwarth-render for each area's size and seed.

usage: x11_test.py FENWARTH FENWARTH_RENDER X11_PROBE [unittest arguments]"""
import contextlib
import os
import pwd
import resource
import shutil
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
POLL_S = 0.1

FENWARTH = PROBE = None
NOBODY = pwd.getpwnam("nobody")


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


class Saver(kit.Running):
    """A running fenwarth on the display."""

    def __init__(self, display, args, env=None, preexec_fn=None):
        super().__init__([FENWARTH] + args, saver_environment(display, env), preexec_fn)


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


class ServerTest(kit.HostTest):
    """One or more servers for the whole class; the saver and windows of each test closed after it."""
    HOSTS = kit.XServers
    SCREENS = {}  # name: Xvfb's screen and further arguments, or "dual"

    @classmethod
    def start_hosts(cls):
        cls.display = {name: cls.hosts.dual() if screen == "dual" else cls.hosts.xvfb(*screen)
                       for name, screen in cls.SCREENS.items()}

    def saver(self, display, args, **kwargs):
        return self.keep(Saver(display, args, **kwargs))

    def holder(self, display, width, height, x=0, y=0):
        """A window of the test's, as a daemon makes; its id in .line."""
        return self.keep(Kept(display, "hold", width, height, x, y))

    def monitors(self, display, *geometries):
        """RandR monitors for this test: [*]WxH+X+Y, * the primary."""
        self.keep(Kept(display, "monitors", *geometries))

    def wait_for(self, display, window, want, deadline_s, region=None, what="the picture"):
        """Polls the window until it (or its region x, y, w, h) shows want, an Image or a list of them."""
        return kit.poll_until_equal(lambda: snap(display, window).crop(*region) if region else snap(display, window),
                                    want, deadline_s, what)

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
        self.wait_for(display, "root", nearest_at_16_bits(kit.still((320, 240), 99)), PICTURE_DEADLINE_S)

    def test_without_shared_memory_through_the_connection(self):
        display = self.display["no-shm"]
        saver = self.saver(display, ["-root", "-seed", "12"])
        self.wait_for(display, "root", kit.still((320, 240), 12), PICTURE_DEADLINE_S)
        self.assertEqual(shm_segments_of(saver.process.pid), [], "segments made for a server without MIT-SHM")


    def test_a_daemons_options_change_nothing(self):
        display = self.display["24"]
        window = self.holder(display, 200, 120)
        self.saver(display, ["-fps", "--install", "-no-install", "-visual", "default", "--mono", "-window-id",
                             window.line, "-seed", "44"])
        self.wait_for(display, window.line, kit.still((200, 120), 44), PICTURE_DEADLINE_S)

    def test_pace(self):
        """-pace 1 draws about a pixel a second; the bound draws the picture at once."""
        display = self.display["24"]
        window = self.holder(display, 200, 120)
        self.saver(display, ["-window-id", window.line, "-seed", "45", "-pace", "1"])
        time.sleep(1.0)
        shot = snap(display, window.line)
        drawn = sum(1 for i in range(0, len(shot.rgb), 3) if shot.rgb[i:i + 3] != b"\0\0\0")
        self.assertLess(drawn, 50, "pixels drawn in a second at one a second")
        fast = self.holder(display, 200, 120, 300, 0)
        self.saver(display, ["-window-id", fast.line, "-seed", "45", "-pace", "17179869184"])
        self.wait_for(display, fast.line, kit.still((200, 120), 45), PICTURE_DEADLINE_S)

    def test_processes_started_together_differ_and_print_their_seeds(self):
        display = self.display["24"]
        windows = [self.holder(display, 160, 100, 0, 0), self.holder(display, 160, 100, 200, 0)]
        savers = [self.saver(display, [], env={"XSCREENSAVER_WINDOW": w.line}) for w in windows]
        seeds = [int(saver.process.stderr.readline().split()[-1]) for saver in savers]
        self.assertNotEqual(seeds[0], seeds[1], "the same seed for two processes started together")
        for window, seed in zip(windows, seeds):
            self.wait_for(display, window.line, kit.still((160, 100), seed), PICTURE_DEADLINE_S,
                          what="the printed seed %d's picture" % seed)


def nearest_at_16_bits(image):
    """The image as a 16-bit (5-6-5) visual shows it, read back widened to 8 bits:
    each channel the level nearest to v."""
    def nearest(v, bits):
        top = (1 << bits) - 1
        return ((v * top + 127) // 255 * 255 + top // 2) // top
    return kit.Image(image.width, image.height, bytes(nearest(v, 6 if i % 3 == 1 else 5)
                                                      for i, v in enumerate(image.rgb)))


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
    SCREENS = {"8": ["480x360x8"], "24": ["480x360x24"], "16": ["320x240x16"]}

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
                self.assertEqual(saver.end(signal_number), -signal_number, "ended by the signal")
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
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")

    def test_true_colour_flows_in_every_area_with_its_own_palette(self):
        """-palette: each area's frames are its seed's palette stills at steps that move on."""
        display = self.display["24"]
        self.monitors(display, "240x360+0+0", "*240x200+240+0")
        for index, size in enumerate([(240, 200), (240, 360)]):
            kit.palette_stills(size, kit.monitor_seed(77, index))
        saver = self.saver(display, ["-root", "-palette", "-seed", "77"])
        self.steps_shown(display, "root", (240, 200), 77, at=(240, 0))
        self.steps_shown(display, "root", (240, 360), kit.monitor_seed(77, 1))
        self.assert_black(display, "root", [(240, 200, 240, 160)], "black")
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
        self.assertEqual(saver.stderr(), "fenwarth: seed 77\n")

    def test_pseudocolor_is_the_same_with_palette(self):
        display = self.display["8"]
        kit.palette_stills((480, 360), 5)
        self.saver(display, ["-root", "-palette", "-seed", "5"])
        self.steps_shown(display, "root", (480, 360), 5)

    def test_sixteen_bits_keep_fixed_colours_and_say_so(self):
        display = self.display["16"]
        saver = self.saver(display, ["-root", "-palette", "-seed", "6"])
        self.wait_for(display, "root", nearest_at_16_bits(kit.still((320, 240), 6)), PICTURE_DEADLINE_S)
        self.assertEqual(saver.end(), -signal.SIGTERM)
        self.assertRegex(saver.stderr(), r"\Afenwarth: -palette needs 8-bit colour channels.*\nfenwarth: seed 6\n\Z")


class Monitors(ServerTest):
    SCREENS = {"dual": "dual", "randr": ["480x360x24"], "720p": ["1280x720x24"]}

    def test_every_pixel_belongs_to_one_picture(self):
        """Mirrored and overlapping monitors, by the core's rule: a clone is not
        an area again, and each part keeps what no area before it covers."""
        display = self.display["720p"]
        cases = [
            # RandR monitors (the first takes the screen's output), seed, the areas (primary first)
            (["1280x720+0+0", "*640x720+0+0", "640x720+640+0"], 11, [(0, 0, 640, 720), (640, 0, 640, 720)]),
            (["1280x720+0+0", "640x720+0+0", "640x720+640+0"], 12, [(0, 0, 1280, 720)]),
            (["1280x720+0+0", "*1280x720+0+0"], 13, [(0, 0, 1280, 720)]),
            (["*640x720+0+0", "640x720+0+0", "640x720+0+0"], 14, [(0, 0, 640, 720)]),
        ]
        for monitors, seed, areas in cases:
            with self.case(monitors=monitors):
                self.monitors(display, *monitors)
                self.saver(display, ["-root", "-seed", str(seed)])
                covered = sum(w * h for _, _, w, h in areas)
                self.wait_for_areas(display, "root", seed, areas, [(640, 0, 640, 720)] if covered < 1280 * 720 else [])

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
                self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")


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
                self.assertEqual(saver.end(signal_number), -signal_number, "ended by the signal itself")
                self.assertEqual(saver.stderr(), "fenwarth: seed 1\n")
                self.assertEqual(shm_segments_of(pid), [], "segments left")

    def test_killed_leaves_no_segment(self):
        saver = self.started(["-root"])
        pid = saver.process.pid
        self.assertEqual(saver.end(signal.SIGKILL), -signal.SIGKILL)
        # The server detaches once it sees the connection closed.
        deadline = time.monotonic() + kit.END_DEADLINE_S
        while shm_segments_of(pid) and time.monotonic() < deadline:
            time.sleep(POLL_S)
        self.assertEqual(shm_segments_of(pid), [], "segments left")

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        saver = self.started(["-root"], preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        saver.process.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        self.assertIsNone(saver.process.poll(), "ended by an ignored SIGHUP")
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")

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

    def test_the_server_going_away_is_a_failure_of_one_line(self):
        for args in [["-root"], ["-root", "-palette"]]:
            with self.subTest(args=args), kit.XServers() as servers:
                display = servers.xvfb("320x240x24")
                saver = self.saver(display, args + ["-seed", "3"])
                self.wait_for(display, "root", kit.still((320, 240), 3) if len(args) == 1 else
                              kit.palette_stills((320, 240), 3), PICTURE_DEADLINE_S)
                servers.stop()
                self.assertEqual(saver.wait(), 1, "exit status")
                self.assertEqual(saver.stderr(), "fenwarth: seed 3\nfenwarth: the X server went away\n")


class NoMemory(ServerTest):
    """Images that cannot be had under an address-space limit on a large screen."""
    SCREENS = {"large": ["8192x8192x24"]}
    LIMIT_BYTES = 200 << 20  # far below an 8192 x 8000 image (250 MiB), far above a 8192 x 192 one

    def limited(self):
        resource.setrlimit(resource.RLIMIT_AS, (self.LIMIT_BYTES, self.LIMIT_BYTES))

    def test_no_area_drawn_is_a_failure_and_each_is_told(self):
        display = self.display["large"]
        for args in [["-root"], ["-root", "-palette"]]:
            with self.subTest(args=args):
                result = subprocess.run([FENWARTH] + args + ["-seed", "4"], env=saver_environment(display, {}),
                                        capture_output=True, text=True, timeout=30, preexec_fn=self.limited)
                self.assertEqual(result.returncode, 1, "exit status; stderr %r" % result.stderr)
                self.assertEqual(result.stderr, "fenwarth: seed 4\n"
                                 "fenwarth: no memory for the image of the 8192 x 8192 area at 0, 0\n")

    def test_the_areas_that_have_memory_draw_on(self):
        display = self.display["large"]
        self.monitors(display, "*8192x8000+0+0", "8192x192+0+8000")
        saver = self.saver(display, ["-root", "-seed", "5"], preexec_fn=self.limited)
        self.wait_for(display, "root", kit.still((8192, 192), kit.monitor_seed(5, 1)), PICTURE_DEADLINE_S,
                      region=(0, 8000, 8192, 192), what="the second area's picture")
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
        self.assertEqual(saver.stderr(),
                         "fenwarth: seed 5\nfenwarth: no memory for the image of the 8192 x 8000 area at 0, 0\n")


class Daemon(ServerTest):
    """Debian's xscreensaver as the host (its daemon only), which launches
    nothing as root: as nobody then. Its folder of programs is seen as holding
    only the daemon's own helpers and fenwarth, where the package puts it
    (a mount namespace of its own), so it can start no other program."""
    SCREENS = {"24": ["320x240x24"]}
    DAEMON = "/usr/bin/xscreensaver"
    PROGRAMS = "/usr/libexec/xscreensaver"
    DEADLINE_S = 60  # its start, under a full test run's load, has taken over 10 s
    # What docs/x11.md has a user type, and a file of their own it must work with.
    DOCUMENTED = "# Fenwarth, the one saver of xscreensaver"
    OWN_FILE = ("timeout: 0:10:00\nmode: random\nselected: 3\nprograms: \\\n  maze -root \\n\\\n"
                "  deco -root \\n\\\n  GL: gears -root \\n\n")
    QUIET = "timeout: 0:01:00\ncycle: 0:00:00\nlock: False\nsplash: False\nfade: False\nunfade: False\ndpmsEnabled: False\n"

    def setUp(self):
        super().setUp()
        if not os.access(self.DAEMON, os.X_OK):
            self.skipTest("xscreensaver is not installed (tools/install-deps installs it)")
        if os.geteuid() != 0:
            self.skipTest("the daemon runs as nobody with its programs' folder masked: run as root")
        self.home = tempfile.mkdtemp(prefix="fenwarth-x11-daemon-")
        self.addCleanup(shutil.rmtree, self.home, True)
        os.chmod(self.home, 0o755)
        os.chown(self.home, NOBODY.pw_uid, NOBODY.pw_gid)
        self.programs = tempfile.mkdtemp(prefix="fenwarth-x11-programs-")
        self.addCleanup(shutil.rmtree, self.programs, True)
        helpers = subprocess.run(["dpkg-query", "-L", "xscreensaver"], capture_output=True, text=True).stdout.split()
        for path in [h for h in helpers if os.path.dirname(h) == self.PROGRAMS] + [FENWARTH]:
            shutil.copy(path, self.programs)
        os.chmod(self.programs, 0o755)
        self.program = os.path.join(self.PROGRAMS, "fenwarth")

    def write_own(self, text):
        """The user's ~/.xscreensaver, theirs."""
        path = os.path.join(self.home, ".xscreensaver")
        with open(path, "a") as f:
            f.write(text)
        os.chown(path, NOBODY.pw_uid, NOBODY.pw_gid)

    def as_user(self, display, *command, masked=False):
        mask = ["unshare", "--mount", "sh", "-c", 'mount --bind "$0" "$1" && shift && exec "$@"', self.programs,
                self.PROGRAMS] if masked else []
        environment = {"HOME": self.home, "DISPLAY": display, "PATH": "/usr/bin:/bin"}
        return mask + ["setpriv", "--reuid=%d" % NOBODY.pw_uid, "--regid=%d" % NOBODY.pw_gid, "--clear-groups",
                       "env", "-i"] + ["%s=%s" % item for item in environment.items()] + list(command)

    def command(self, daemon, display, what):
        """xscreensaver-command, tried again until the daemon answers; the
        daemon's own words when it ended instead, or None from start_daemon's
        first try."""
        deadline = time.monotonic() + self.DEADLINE_S
        while True:
            result = subprocess.run(self.as_user(display, "xscreensaver-command", what), capture_output=True,
                                    text=True, timeout=30)
            if result.returncode == 0:
                return None
            if daemon.poll() is not None:
                return "the daemon ended with %d: %s" % (daemon.returncode, daemon.stderr.read())
            self.assertLess(time.monotonic(), deadline, "xscreensaver-command %s: %s" % (what, result.stderr))
            time.sleep(POLL_S * 5)

    def start_daemon(self, display, log):
        """The daemon, answering and active. Its start is not what is tested:
        one that ends before it answers (seen once in many loaded runs, its
        words not kept) is started once more, its first words printed."""
        for attempt in range(2):
            daemon = subprocess.Popen(self.as_user(display, self.DAEMON, "-no-splash", "-verbose", "-log", log,
                                                   masked=True),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            self.addCleanup(daemon.stderr.close)
            ended = self.command(daemon, display, "-activate")
            if ended is None:
                return daemon
            if attempt == 1:
                self.fail(ended)
            print("x11_test: started again after: " + ended, file=sys.stderr)

    def log_until(self, log, text, what):
        deadline = time.monotonic() + self.DEADLINE_S
        while True:
            with contextlib.suppress(FileNotFoundError), open(log, errors="replace") as f:
                lines = [line for line in f if text in line]
                if lines:
                    return lines
                if time.monotonic() > deadline:
                    f.seek(0)
                    self.fail("no %s in the daemon's log:\n%s" % (what, f.read()))
            self.assertLess(time.monotonic(), deadline, "the daemon wrote no log")
            time.sleep(POLL_S)

    def test_stopped_by_the_daemon_it_ends_normally(self):
        display = self.display["24"]
        self.write_own(self.QUIET + "mode: one\nselected: 0\nprograms: %s -root \\n\n" % self.program)
        log = os.path.join(self.home, "log")
        daemon = self.start_daemon(display, log)
        try:
            self.log_until(log, 'forked "%s' % self.program, "fenwarth started")
            time.sleep(1.0)
            # Its next program is fenwarth again: the daemon stops this one with SIGTERM and waits for it.
            self.assertIsNone(self.command(daemon, display, "-next"))
            ended = self.log_until(log, "(%s) exited" % self.program, "fenwarth's end")
            self.assertIsNone(self.command(daemon, display, "-deactivate"))
        finally:
            daemon.terminate()
            daemon.wait(timeout=kit.END_DEADLINE_S)
        self.assertNotIn("abnormally", ended[0])
        self.assertIn("exited normally with SIGTERM", ended[0])

    def test_the_documented_lines_make_it_the_one_saver(self):
        """docs/x11.md's lines, typed as written by a user with no
        ~/.xscreensaver yet and by one with a file of their own in random
        mode: the daemon runs fenwarth, and after -next fenwarth again."""
        commands = subprocess.run([sys.executable, os.path.join(kit.ROOT, "tools", "lib", "doc_commands.py"),
                                   os.path.join(kit.ROOT, "docs", "x11.md"), self.DOCUMENTED],
                                  capture_output=True, text=True, check=True).stdout
        display = self.display["24"]
        for own in ("", self.QUIET + self.OWN_FILE):
            with self.subTest(own_file=bool(own)):
                for name in os.listdir(self.home):
                    os.remove(os.path.join(self.home, name))
                if own:
                    self.write_own(own)
                typed = subprocess.run(self.as_user(display, "bash", "-euc", commands), capture_output=True, text=True,
                                       timeout=30)
                self.assertEqual(typed.returncode, 0, typed.stderr)
                if not own:
                    self.write_own(self.QUIET)  # a test display's own: no fade, no lock
                log = os.path.join(self.home, "log")
                daemon = self.start_daemon(display, log)
                try:
                    self.log_until(log, 'forked "fenwarth', "fenwarth started")
                    self.assertIsNone(self.command(daemon, display, "-next"))
                    self.log_until(log, "(fenwarth) exited", "fenwarth's end at -next")
                    started = self.log_until(log, "forked ", "the programs started")
                    self.assertIsNone(self.command(daemon, display, "-deactivate"))
                finally:
                    daemon.terminate()
                    daemon.wait(timeout=kit.END_DEADLINE_S)
                programs = [line.split('forked "', 1)[1].split('"')[0].split()[0]
                            for line in started if 'forked "' in line]
                # The daemon's probe of GL visuals is its own, and absent here.
                self.assertEqual({p for p in programs if p != "xscreensaver-gl-visual"}, {"fenwarth"}, started)


def run_saver(args, display, env=None):
    return subprocess.run([FENWARTH] + args, env=saver_environment(display, env), capture_output=True, text=True,
                          timeout=30)


class CommandLine(ServerTest):
    def test_help(self):
        for option in ["-help", "--help"]:
            result = run_saver([option], ":0.bogus")
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertTrue(result.stdout.startswith("usage: fenwarth"), result.stdout)

    def test_version(self):
        for option in ["-version", "--version"]:
            result = run_saver([option], ":0.bogus")
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertRegex(result.stdout, r"\Afenwarth \d+\.\d+\.\d+\n\Z", option)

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
            # Control bytes from outside are shown escaped: still one line.
            (["-seed", "1\n2"], {}, display, 2, "'1\\n2'"),
            (["-\x1b[2J"], {}, display, 2, "'-\\x1b[2J'"),
            (["-root"], {"XSCREENSAVER_WINDOW": "0x60\r\n"}, display, 2, "'0x60\\x0d\\n'"),
            (["-display", ":0\n.bogus"], {}, display, 1, "cannot open display ':0\\n.bogus'"),
        ]
        for args, env, on, status, text in cases:
            with self.subTest(args=args, env=env):
                result = run_saver(args, on, env)
                self.assertEqual(result.returncode, status, "exit status; stderr %r" % result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, "one line: %r" % result.stderr)
                self.assertIn(text, result.stderr)


if __name__ == "__main__":
    FENWARTH, _, PROBE = kit.suite_tools(__doc__)
    unittest.main(verbosity=2)
