"""fenwarth's Wayland side on real compositors: headless sway with two outputs
(1024 x 768 at scale 1 and 800 x 600 at scale 2 to its right, the test
environment's table) and Weston's headless back-end (no layer shell), started
and stopped by pid through tools/lib/test-env.sh. What each output shows is
read with grim (on Weston with its screenshooter) and compared with
fenwarth-render for the output's device pixels and seed; keys come from wtype,
the pointer from virtual_pointer, the tests' own client.

usage: wayland_test.py FENWARTH FENWARTH_RENDER VIRTUAL_POINTER [unittest arguments]"""
import glob
import json
import os
import resource
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "kit"))
import picture_kit as kit  # noqa: E402

PICTURE_DEADLINE_S = 15  # a picture here takes 1-2.5 s; the pause after it at least 10 s
SECOND_PICTURE_DEADLINE_S = 40  # the 10-20 s pause, then the picture
STAYS_S = 0.5  # how long an input that must not end it is given to do so
LEFT_BUTTON = 0x110  # Linux's BTN_LEFT

FENWARTH = POINTER = None


def client_environment(compositor, env=None):
    """The caller's environment on that compositor, with no X display to fall
    back on; env's variables added, those it gives None taken away."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("WAYLAND_DISPLAY", "SWAYSOCK", "XSCREENSAVER_WINDOW")}
    environment.update(compositor, DISPLAY=":0.bogus")
    environment.update(env or {})
    return {k: v for k, v in environment.items() if v is not None}


def swaymsg(compositor, *args):
    return json.loads(subprocess.run(["swaymsg", "-r"] + list(args), env=client_environment(compositor),
                                     check=True, capture_output=True, text=True, timeout=10).stdout)


def outputs(compositor):
    """Sway's outputs: name, logical rectangle, device size."""
    return {o["name"]: ((o["rect"]["x"], o["rect"]["y"], o["rect"]["width"], o["rect"]["height"]),
                        (o["current_mode"]["width"], o["current_mode"]["height"]))
            for o in swaymsg(compositor, "-t", "get_outputs") if o.get("current_mode")}


def grim(compositor, *where):
    """What grim captures (an output with -o NAME, a region with -g), as an Image."""
    out = subprocess.run(["grim", "-t", "ppm"] + list(where) + ["-"], env=client_environment(compositor),
                         check=True, capture_output=True, timeout=30).stdout
    return kit.read_ppm(out)


def weston_screenshot(compositor):
    """Weston's whole output through its screenshooter (grim does not work there)."""
    with tempfile.TemporaryDirectory(prefix="fenwarth-wayland-shot-") as directory:
        subprocess.run(["weston-screenshooter"], cwd=directory, env=client_environment(compositor), check=True,
                       capture_output=True, timeout=30)
        shots = glob.glob(os.path.join(directory, "*.png"))
        assert len(shots) == 1, "weston-screenshooter wrote %s" % shots
        return kit.read_png(shots[0]).image()


def sway_pid(compositor):
    return int(compositor["SWAYSOCK"].rsplit(".", 2)[1])  # sway-ipc.UID.PID.sock


class SilentCompositor:
    """A socket where a compositor would be, in a 0700 folder of its own, that
    never answers: it takes the client and says nothing, or (full) its backlog
    is full and a client's connect() waits."""

    def __init__(self, full):
        self.directory = tempfile.mkdtemp(prefix="fenwarth-silent-")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(os.path.join(self.directory, "wayland-1"))
        self.listener.settimeout(kit.END_DEADLINE_S)
        # Linux queues one connection beyond a backlog of 0: the next connect() waits.
        self.listener.listen(0 if full else 8)
        self.clients = []
        if full:
            self.clients.append(socket.socket(socket.AF_UNIX, socket.SOCK_STREAM))
            self.clients[0].connect(os.path.join(self.directory, "wayland-1"))

    def variables(self):
        return {"XDG_RUNTIME_DIR": self.directory, "WAYLAND_DISPLAY": "wayland-1"}

    def take(self):
        """Waits for a client to connect and keeps it."""
        self.clients.append(self.listener.accept()[0])

    def close(self):
        for s in self.clients + [self.listener]:
            s.close()
        shutil.rmtree(self.directory, ignore_errors=True)


class Saver(kit.Running):
    """A running fenwarth on the compositor."""

    def __init__(self, compositor, args, env=None, preexec_fn=None):
        super().__init__([FENWARTH] + args, client_environment(compositor, env), preexec_fn)


class Pointer:
    """virtual_pointer: a pointer device on the seat until closed."""

    def __init__(self, compositor):
        self.process = subprocess.Popen([POINTER], env=client_environment(compositor), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        assert line == "ready", "virtual_pointer said %r" % line

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline().strip()
        assert line == "ok", "virtual_pointer answered %r to %r" % (line, command)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class CompositorTest(kit.HostTest):
    """Compositors for the whole class; the savers and pointers of each test closed after it."""
    HOSTS = kit.WaylandCompositors
    COMPOSITORS = {"sway": ()}  # name: sway's outputs (() the table's), or ("weston", size)

    @classmethod
    def start_hosts(cls):
        cls.compositor = {name: cls.hosts.weston(setup[1]) if setup[:1] == ("weston",) else cls.hosts.sway(*setup)
                          for name, setup in cls.COMPOSITORS.items()}

    def saver(self, args, compositor="sway", **kwargs):
        return self.keep(Saver(self.compositor[compositor], args, **kwargs))

    def pointer(self, compositor="sway"):
        return self.keep(Pointer(self.compositor[compositor]))

    def wait_for_pictures(self, saver, seed, pictures=1, deadline_s=PICTURE_DEADLINE_S, compositor="sway", order=None,
                          alive=None):
        """Polls each output's capture until it equals its seed's still; the
        outputs in the saver's order (by logical x, then y) unless given. The
        compositor by its name in the class, or its variables; alive() checks
        the saver lives, when it is not one of the test's."""
        compositor = self.compositor[compositor] if isinstance(compositor, str) else compositor
        alive = alive or (lambda: self.alive(saver))
        shown = outputs(compositor)
        order = order or sorted(shown, key=lambda name: shown[name][0][:2])
        for index, name in enumerate(order):
            size = shown[name][1]
            want = kit.still(size, kit.monitor_seed(seed, index), pictures)
            try:
                kit.poll_until_equal(lambda: alive() and grim(compositor, "-o", name), want,
                                     deadline_s, "%s's picture %d (seed %d)" % (name, pictures,
                                                                               kit.monitor_seed(seed, index)))
            except AssertionError as e:
                self.fail(str(e))

    def laid_out(self, compositor="sway"):
        """The outputs in the saver's order (by logical x, then y), each with its device size."""
        shown = outputs(self.compositor[compositor])
        return [(name, shown[name][1]) for name in sorted(shown, key=lambda name: shown[name][0][:2])]

    def alive(self, saver):
        self.assertTrue(saver.running(), "fenwarth ended early (status %s): %s" % (saver.process.poll(),
                                                                                  saver.stderr()))
        return True


class FirstPicture(CompositorTest):
    COMPOSITORS = {"sway": (), "weston": ("weston", (640, 480))}

    def test_each_output_shows_its_picture_at_its_scale(self):
        # Chosen without -wayland: WAYLAND_DISPLAY names a compositor and no X11 target is asked for.
        for args in [["-seed", "42"], ["-seed", "42", "-background"], ["--seed", "4294967295", "--wayland"]]:
            with self.subTest(args=args):
                saver = self.saver(args)
                self.wait_for_pictures(saver, int(args[1]))
                self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
                self.assertEqual(saver.stderr(), "fenwarth: seed %s\n" % args[1])

    def test_the_seed_printed_is_the_seed_drawn(self):
        saver = self.saver([])
        line = saver.process.stderr.readline().decode()
        self.assertRegex(line, r"^fenwarth: seed [0-9]+\n$")
        self.wait_for_pictures(saver, int(line.split()[-1]))

    def test_a_window_of_its_own_starts_over_at_its_size(self):
        sway = self.compositor["sway"]
        saver = self.saver(["-window", "-seed", "77"])
        deadline = time.monotonic() + PICTURE_DEADLINE_S
        view = None
        while view is None:
            self.alive(saver)
            self.assertLess(time.monotonic(), deadline, "no window of fenwarth's appeared")
            view = find_view(swaymsg(sway, "-t", "get_tree"), saver.process.pid)
            time.sleep(kit.POLL_S)
        # The view is read again at each capture: sway may still lay it out
        # after it first appears, and the picture starts over at each new size.
        difference = "no capture"
        while time.monotonic() < deadline + PICTURE_DEADLINE_S:
            self.alive(saver)
            view = find_view(swaymsg(sway, "-t", "get_tree"), saver.process.pid) or view
            x, y = view["rect"]["x"] + view["window_rect"]["x"], view["rect"]["y"] + view["window_rect"]["y"]
            width, height = view["window_rect"]["width"], view["window_rect"]["height"]
            self.assertLessEqual(x + width, 1024, "the window is on HEADLESS-1 (scale 1): %s" % view["rect"])
            difference = kit.first_difference(grim(sway, "-g", "%d,%d %dx%d" % (x, y, width, height)),
                                              kit.still((width, height), 77))
            if difference is None:
                break
            time.sleep(kit.POLL_S)
        self.assertIsNone(difference, "the window's picture (%d x %d)" % (width, height))
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")

    def test_without_layer_shell_a_full_screen_toplevel_says_so(self):
        saver = self.saver(["-seed", "5"], compositor="weston")
        try:
            kit.poll_until_equal(lambda: self.alive(saver) and weston_screenshot(self.compositor["weston"]),
                                 kit.still((640, 480), 5), PICTURE_DEADLINE_S, "the toplevel's picture on Weston")
        except AssertionError as e:
            self.fail(str(e))
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
        lines = saver.stderr().splitlines()
        self.assertIn("fenwarth: seed 5", lines)
        self.assertEqual(len(lines), 2, "the seed and one line about the missing layer shell: %r" % lines)

    def test_toplevels_laid_over_the_whole_layout_draw_one(self):
        """cage lays every full-screen toplevel over the whole layout (two
        outputs of 1280 x 720 side by side), the one mapped last on top: of the
        toplevels made for the outputs, the first output's alone stays and
        draws, the layout's size and the first seed."""
        cage = self.hosts.cage(FENWARTH, "-seed", "7")
        deadline = time.monotonic() + kit.END_DEADLINE_S
        children = []
        while not children:
            self.assertLess(time.monotonic(), deadline, "cage started no fenwarth")
            time.sleep(kit.POLL_S)
            with open("/proc/%s/task/%s/children" % (cage["CAGE_PID"], cage["CAGE_PID"])) as f:
                children = f.read().split()
        pid = int(children[0])

        def alive():
            self.assertTrue(os.path.exists("/proc/%d" % pid), "fenwarth ended early")
            return True
        try:
            kit.poll_until_equal(lambda: alive() and grim(cage), kit.still((2560, 720), 7), PICTURE_DEADLINE_S,
                                 "the layout's picture")
        except AssertionError as e:
            self.fail(str(e))
        with open("/proc/%d/maps" % pid) as f:
            buffers = {line.split()[4] for line in f if "/memfd:" in line}  # each area's memory file, by inode
        self.assertEqual(len(buffers), 1, "areas with buffers")
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + kit.END_DEADLINE_S
        while os.path.exists("/proc/%d" % pid):
            self.assertLess(time.monotonic(), deadline, "fenwarth did not end after SIGTERM")
            time.sleep(kit.POLL_S)

    def test_pace(self):
        """-pace 1 has drawn next to nothing after a second; the bound shows the picture at once."""
        slow = self.saver(["-seed", "45", "-pace", "1"])
        time.sleep(1.0)
        self.alive(slow)
        shot = grim(self.compositor["sway"], "-o", "HEADLESS-1")
        lit = len(shot.rgb) // 3 - sum(1 for i in range(0, len(shot.rgb), 3) if not any(shot.rgb[i:i + 3]))
        self.assertLess(lit, 50, "pixels lit after a second at a pixel a second")
        self.assertEqual(slow.end(), -signal.SIGTERM, "ended by the signal")
        fast = self.saver(["-seed", "45", "-pace", "17179869184"])
        self.wait_for_pictures(fast, 45, deadline_s=2)

    def test_processes_started_together_differ_and_print_their_seeds(self):
        first, second = self.saver(["-background"]), self.saver([])
        seeds = [int(s.process.stderr.readline().split()[-1]) for s in (first, second)]
        self.assertNotEqual(seeds[0], seeds[1], "two processes started in one moment took one seed")
        # The saver lies over the wallpaper; once it is gone the wallpaper shows its own seed.
        self.wait_for_pictures(second, seeds[1])
        self.assertEqual(second.end(), -signal.SIGTERM, "ended by the signal")
        self.wait_for_pictures(first, seeds[0])


def find_view(node, pid):
    if node.get("pid") == pid:
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = find_view(child, pid)
        if found:
            return found
    return None


class SecondPicture(CompositorTest):
    def test_each_output_goes_on_to_its_second_picture(self):
        saver = self.saver(["-seed", "2026"])
        self.wait_for_pictures(saver, 2026)
        self.wait_for_pictures(saver, 2026, pictures=2, deadline_s=SECOND_PICTURE_DEADLINE_S)
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")


class PaletteFlow(CompositorTest):
    def test_every_output_flows_with_its_own_palette(self):
        """-palette: once each picture is done, each output's frames are its
        seed's palette stills, at cycling steps that move on."""
        laid_out = self.laid_out()
        stills = [kit.palette_stills(size, kit.monitor_seed(88, i)) for i, (_, size) in enumerate(laid_out)]
        saver = self.saver(["-palette", "-seed", "88"])
        for (name, _), own in zip(laid_out, stills):
            steps = []
            try:
                while len(set(steps)) < 3:
                    shot = kit.poll_until_equal(lambda: self.alive(saver) and grim(self.compositor["sway"], "-o", name),
                                                own, PICTURE_DEADLINE_S, "%s's palette stills (steps %s)" % (name, steps))
                    steps.append(own.index(shot))
            except AssertionError as e:
                self.fail(str(e))
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
        self.assertEqual(saver.stderr(), "fenwarth: seed 88\n")


class Monitors(CompositorTest):
    def test_outputs_are_seeded_by_logical_position(self):
        sway = self.compositor["sway"]
        cases = [
            # HEADLESS-1 (1024 x 768 at scale 1) and HEADLESS-2 (400 x 300 logical) positions; the seed order
            ((0, 0), (1024, 0), ["HEADLESS-1", "HEADLESS-2"]),
            ((400, 0), (0, 0), ["HEADLESS-2", "HEADLESS-1"]),
            ((0, 300), (0, 0), ["HEADLESS-2", "HEADLESS-1"]),  # the same x: by y
        ]
        try:
            for first, second, order in cases:
                with self.subTest(positions=(first, second)):
                    swaymsg(sway, "output HEADLESS-1 position %d %d, output HEADLESS-2 position %d %d" % (first +
                                                                                                      second))
                    shown = outputs(sway)
                    self.assertEqual((shown["HEADLESS-1"][0][:2], shown["HEADLESS-2"][0][:2]), (first, second))
                    saver = self.saver(["-seed", "9"])
                    self.wait_for_pictures(saver, 9, order=order)
                    self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
        finally:
            swaymsg(sway, "output HEADLESS-1 position 0 0, output HEADLESS-2 position 1024 0")

    def test_outputs_added_get_pictures_of_their_own(self):
        # HEADLESS-3 comes right of the others and HEADLESS-4 left of them all:
        # each takes the next seed none has had, whatever its place, and the
        # outputs shown keep theirs. On a sway of the test's own, since sway
        # 1.7 cannot take an output away again.
        order = ["HEADLESS-1", "HEADLESS-2", "HEADLESS-3", "HEADLESS-4"]
        with kit.WaylandCompositors() as compositors:
            sway = compositors.sway()
            swaymsg(sway, "output HEADLESS-3 mode 640x480, output HEADLESS-4 position -800 0 mode 800x600")
            # Each picture drawn at once, so that every check falls in the pictures' first pause.
            saver = self.keep(Saver(sway, ["-seed", "31", "-pace", "17179869184"]))
            self.wait_for_pictures(saver, 31, compositor=sway, order=order[:2])
            for count in (3, 4):
                swaymsg(sway, "create_output")
                shown = outputs(sway)
                self.assertEqual(sorted(shown), order[:count], "outputs after create_output")
                self.wait_for_pictures(saver, 31, compositor=sway, order=order[:count])
            self.assertLess(shown["HEADLESS-4"][0][0], 0, "HEADLESS-4 left of the others: %s" % shown)
            self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")


class OneSaver(CompositorTest):
    """One saver a Wayland session: a second ends at once with status 0 and
    makes no surface; the other modes do not count."""

    def second_saver(self):
        """A saver started beside the running one, its requests traced: its
        status, its own stderr lines and the surfaces it made."""
        result = subprocess.run([FENWARTH, "-seed", "9"], env=client_environment(self.compositor["sway"], {
            "WAYLAND_DEBUG": "client"}), capture_output=True, text=True, timeout=30)
        traced = [line for line in result.stderr.splitlines() if line.startswith("[")]
        own = [line for line in result.stderr.splitlines() if not line.startswith("[")]
        return result.returncode, own, [line for line in traced if "create_surface" in line]

    def test_a_second_saver_ends_at_once_and_the_other_modes_run_beside_it(self):
        runtime = self.compositor["sway"]["XDG_RUNTIME_DIR"]
        before = sorted(os.listdir(runtime))
        background = self.saver(["-background", "-seed", "5"])
        saver = self.saver(["-seed", "3"])
        self.wait_for_pictures(saver, 3)
        window = self.saver(["-window", "-seed", "4"])
        self.assertEqual(self.second_saver(), (0, [], []), "status, stderr and surfaces of a second saver")
        for other in (background, window, saver):
            self.assertIsNone(other.wait(STAYS_S), "ended beside a saver: %s" % other.stderr())
        self.wait_for_pictures(saver, 3)
        for other in (background, window, saver):
            self.assertEqual(other.end(), -signal.SIGTERM, "ended by the signal")
        self.assertEqual(sorted(os.listdir(runtime)), before, "files in XDG_RUNTIME_DIR")
        # With none running, a saver runs again.
        self.wait_for_pictures(self.saver(["-seed", "3"]), 3)

    def test_a_saver_killed_keeps_none_out(self):
        runtime = self.compositor["sway"]["XDG_RUNTIME_DIR"]
        before = sorted(os.listdir(runtime))
        killed = self.saver(["-seed", "3"])
        self.wait_for_pictures(killed, 3)
        self.assertEqual(killed.end(signal.SIGKILL), -signal.SIGKILL)
        saver = self.saver(["-seed", "8"])
        self.wait_for_pictures(saver, 8)
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
        self.assertEqual(sorted(os.listdir(runtime)), before, "files in XDG_RUNTIME_DIR")

    def test_an_idle_daemon_starting_it_again_gets_one_saver(self):
        """swayidle starts the saver at its timeout; a nudge too small to end
        the saver resets the daemon's timer, and at the next timeout it starts
        another, which ends at once."""
        with tempfile.TemporaryDirectory(prefix="fenwarth-swayidle-") as directory:
            pids, statuses = os.path.join(directory, "pids"), os.path.join(directory, "statuses")
            command = "%s -seed 6 2>/dev/null & echo $! >>%s; wait $!; echo $? >>%s" % (
                shlex.quote(FENWARTH), shlex.quote(pids), shlex.quote(statuses))
            pointer = self.pointer()
            pointer.send("to %d %d %d %d" % (Ending.REST + Ending.LAYOUT))
            daemon = self.keep(kit.Running(["swayidle", "timeout", "1", command],
                                           client_environment(self.compositor["sway"])))
            first = None

            def first_alive():
                self.assertTrue(os.path.exists("/proc/%d" % first), "the first saver ended")
                return True
            try:
                first = int(self.poll_lines(pids, "swayidle started no saver")[0])
                self.wait_for_pictures(None, 6, alive=first_alive)
                pointer.send("move 3 0")
                self.assertEqual(self.poll_lines(statuses, "swayidle started no second saver"), ["0"],
                                 "the second saver's status")
                self.assertEqual(len(read_lines(pids)), 2, "savers started")
                self.wait_for_pictures(None, 6, alive=first_alive)
            finally:
                if first:
                    os.kill(first, signal.SIGTERM)
                daemon.close()

    def poll_lines(self, path, what):
        """The words of the file once it has some."""
        deadline = time.monotonic() + PICTURE_DEADLINE_S
        while not read_lines(path):
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(kit.POLL_S)
        return read_lines(path)


def read_lines(path):
    try:
        with open(path) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


class BadInput(CompositorTest):
    def run_saver(self, args, env=None):
        return subprocess.run([FENWARTH] + args, env=client_environment(self.compositor["sway"], env),
                              capture_output=True, text=True, timeout=30)

    def test_help(self):
        for option in ["-help", "--help"]:
            result = self.run_saver([option])
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertTrue(result.stdout.startswith("usage: fenwarth"), result.stdout)
            self.assertIn("-wayland", result.stdout)

    def test_errors_say_one_line_and_end(self):
        nowhere = {"WAYLAND_DISPLAY": "wayland-nowhere"}
        # A build without X11 says so where X11 would have been tried.
        x11 = "X11" in os.environ.get("FENWARTH_WINDOW_SYSTEMS", "X11").split(",")
        cannot_open = "cannot open display" if x11 else "fenwarth: built without X11"
        cases = [
            # arguments, environment, status, text in the one line
            (["-bogus"], {}, 2, "'-bogus'"),
            (["-seed", "4294967296"], {}, 2, "'4294967296'"),
            (["-seed"], {}, 2, "'-seed' needs a value"),
            # A value is cut, not echoed whole.
            (["-seed", "9" * 100000], {}, 2, "bad seed '%s\u2026': want" % ("9" * 64)),
            (["-wayland"], {"WAYLAND_DISPLAY": "w" * 100000}, 1, "compositor '%s\u2026'" % ("w" * 64)),
            # Arguments are judged before any compositor is reached.
            (["-seed", "x"], nowhere, 2, "'x'"),
            # No compositor there: asked for, or named by WAYLAND_DISPLAY.
            (["-wayland"], nowhere, 1, "fenwarth: cannot connect to the Wayland compositor 'wayland-nowhere'"),
            (["-wayland"], {"WAYLAND_DISPLAY": None, "XDG_RUNTIME_DIR": "/nonexistent"}, 1,
             "cannot connect to the Wayland compositor 'wayland-0'"),
            # libwayland's own complaint is not a second line.
            (["-wayland"], {"XDG_RUNTIME_DIR": None}, 1, "cannot connect to the Wayland compositor"),
            # One that does not answer, chosen by the environment, leaves X11 to try.
            ([], nowhere, 1, cannot_open),
            # An X11 target asked for goes to X11 even with a compositor there.
            (["-root"], {}, 1, cannot_open),
            (["-x11"], {}, 1, cannot_open),
            (["-display", ":0.bogus"], {}, 1, "cannot open display ':0.bogus'" if x11 else cannot_open),
            ([], {"XSCREENSAVER_WINDOW": "0x1fffff0"}, 1, cannot_open),
        ]
        for args, env, status, text in cases:
            with self.subTest(args=args, env=env):
                result = self.run_saver(args, env)
                self.assertEqual(result.returncode, status, "exit status; stderr %r" % result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, "one line: %r" % result.stderr)
                self.assertIn(text, result.stderr)


    def test_no_memory_for_any_area_ends_with_status_1(self):
        # 128 MiB of buffers for the one 4096 x 4096 output, under an address space of 120 MB.
        limit = 120 * 1000 * 1024
        with kit.WaylandCompositors() as compositors:
            huge = compositors.sway("4096x4096 0,0 1")
            result = subprocess.run([FENWARTH, "-seed", "1"], env=client_environment(huge), capture_output=True,
                                    text=True, timeout=30,
                                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        self.assertEqual(result.returncode, 1, "exit status; stderr %r" % result.stderr)
        self.assertEqual(result.stderr,
                         "fenwarth: seed 1\nfenwarth: no memory for a 4096 x 4096 area: it stays empty\n")


class Ending(CompositorTest):
    # The virtual pointer rests at this place of the layout (HEADLESS-1 at 0, 0
    # and HEADLESS-2's 400 x 300 logical pixels right of it), in HEADLESS-1.
    LAYOUT = (1424, 768)
    REST = (512, 384)

    def started(self, args, **kwargs):
        """A saver whose pictures show, and a pointer resting on HEADLESS-1. In
        saver mode the pointer comes first, so the surfaces map under it and
        get an enter; the background shows the compositor's cursor, so there
        it comes after the pictures."""
        background = "-background" in args
        pointer = None if background else self.pointer()
        if pointer:
            pointer.send("to %d %d %d %d" % (self.REST + self.LAYOUT))
        saver = self.saver(args + ["-seed", "3"], **kwargs)
        self.wait_for_pictures(saver, 3)
        if background:
            pointer = self.pointer()
            pointer.send("to %d %d %d %d" % (self.REST + self.LAYOUT))
        return saver, pointer

    def key(self):
        # Without the pause wtype's press races its new keyboard to the seat.
        subprocess.run(["wtype", "-s", "20", "x"], env=client_environment(self.compositor["sway"]), check=True,
                       timeout=10)

    def test_input_ends_saver_mode_and_not_background_mode(self):
        cases = [
            # what happens; whether it ends saver mode
            ("the enter alone", lambda pointer: None, False),
            ("motion of 4 pixels, there and back", lambda pointer: (pointer.send("move 4 0"), pointer.send("move -4 0")),
             False),
            ("motion of 5 pixels", lambda pointer: pointer.send("move 5 0"), True),
            ("two motions of 3 pixels the same way", lambda pointer: (pointer.send("move 0 3"), pointer.send("move 0 3")),
             True),
            ("a click", lambda pointer: pointer.send("click %d" % LEFT_BUTTON), True),
            ("a key", lambda pointer: self.key(), True),
        ]
        for mode in [[], ["-background"]]:
            for what, act, ends in cases:
                with self.case(mode=mode, input=what):
                    saver, pointer = self.started(mode)
                    act(pointer)
                    if ends and not mode:
                        self.assertEqual(saver.wait(), 0, "exit status after %s" % what)
                    else:
                        self.assertIsNone(saver.wait(STAYS_S), "ended by %s: %s" % (what, saver.stderr()))
                        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")

    def test_signals_end_it_with_nothing_left(self):
        runtime = self.compositor["sway"]["XDG_RUNTIME_DIR"]
        before = sorted(os.listdir(runtime))
        for signal_number in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(signal=signal_number.name):
                saver = self.saver(["-seed", "1"])
                self.wait_for_pictures(saver, 1)
                # Ended by the signal itself once it has cleaned up, as a daemon expects.
                self.assertEqual(saver.end(signal_number), -signal_number, "ended by the signal")
                self.assertEqual(saver.stderr(), "fenwarth: seed 1\n")
                self.assertEqual(sorted(os.listdir(runtime)), before, "files in XDG_RUNTIME_DIR")

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        saver = self.saver(["-seed", "1"], preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        self.wait_for_pictures(saver, 1)
        saver.process.send_signal(signal.SIGHUP)
        self.assertIsNone(saver.wait(STAYS_S), "ended by an ignored SIGHUP")
        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")

    def test_the_compositor_gone_ends_it_with_one_line(self):
        # A compositor of this test's own: it is killed.
        compositors = kit.WaylandCompositors()
        try:
            sway = compositors.sway()
            saver = self.keep(Saver(sway, ["-seed", "1"]))
            shown = outputs(sway)
            kit.poll_until_equal(lambda: grim(sway, "-o", "HEADLESS-1"), kit.still(shown["HEADLESS-1"][1], 1),
                                 PICTURE_DEADLINE_S, "HEADLESS-1's picture")
            os.kill(sway_pid(sway), signal.SIGKILL)
            self.assertEqual(saver.wait(), 1, "exit status once the compositor was gone")
            lines = saver.stderr().splitlines()
            self.assertEqual(len(lines), 2, "the seed and one line: %r" % lines)
        finally:
            compositors.stop()

    def test_a_silent_compositor_ends_it_by_a_signal_or_after_5_s(self):
        x11 = "X11" in os.environ.get("FENWARTH_WINDOW_SYSTEMS", "X11").split(",")
        gave_up = "fenwarth: the Wayland compositor 'wayland-1' did not answer within 5 s\n"
        cases = [
            # the compositor's backlog full; arguments; seconds before SIGTERM (None: none); status; stderr
            (False, ["-wayland"], 0, -signal.SIGTERM, ""),  # the first round trip
            (False, ["-wayland"], 2, -signal.SIGTERM, ""),
            (True, ["-wayland"], 1, -signal.SIGTERM, ""),  # in connect()
            (False, ["-wayland"], None, 1, gave_up),
            # Chosen by the environment: X11 is tried instead, as for a compositor not there.
            (False, [], None, 1, "fenwarth: cannot open display ':0.bogus'\n" if x11 else
             "fenwarth: built without X11\n"),
        ]
        for full, args, seconds, status, stderr in cases:
            with self.case(full=full, args=args, signal_after=seconds):
                silent = self.keep(SilentCompositor(full))
                saver = self.keep(Saver(silent.variables(), args))
                if not full:
                    silent.take()
                if seconds is None:
                    self.assertEqual(saver.wait(kit.END_DEADLINE_S + 5), status, "exit status")
                else:
                    time.sleep(seconds)
                    self.assertIsNone(saver.process.poll(), "ended before the signal")
                    self.assertEqual(saver.end(), status, "ended by the signal")
                self.assertEqual(saver.stderr(), stderr)

    def test_a_stopped_compositor_does_not_hold_it(self):
        # A compositor of this test's own: it is stopped.
        compositors = kit.WaylandCompositors()
        try:
            sway = compositors.sway()
            for when in ["before it starts", "while it draws"]:
                with self.case(when=when):
                    if when == "before it starts":
                        os.kill(sway_pid(sway), signal.SIGSTOP)
                    saver = self.keep(Saver(sway, ["-seed", "1", "-pace", "100000"]))
                    time.sleep(1)
                    if when == "while it draws":
                        self.alive(saver)
                        os.kill(sway_pid(sway), signal.SIGSTOP)
                        time.sleep(1)
                    try:
                        self.assertEqual(saver.end(), -signal.SIGTERM, "ended by the signal")
                    finally:
                        os.kill(sway_pid(sway), signal.SIGCONT)
                    self.assertEqual(saver.stderr(), "" if when == "before it starts" else "fenwarth: seed 1\n")
        finally:
            compositors.stop()


if __name__ == "__main__":
    FENWARTH, _, POINTER = kit.suite_tools(__doc__)
    unittest.main(verbosity=2)
