"""fenwarth on Weston's headless back-end with its pixman renderer, which hands
an XRGB8888 client's unused byte on to its screenshots as alpha: the full-screen
toplevel of saver mode (Weston has no layer shell) must show fenwarth-render's
picture, opaque, while it is being drawn and in the pause after it. Weston is
this check's own, started in a runtime folder of its own and stopped by pid.

usage: weston_check.py FENWARTH FENWARTH_RENDER [unittest arguments]"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "kit"))
import picture_kit as kit  # noqa: E402

SIZE = (320, 240)
PICTURE_DEADLINE_S = 10  # a picture this size takes well under 1 s; the pause after it at least 10 s
IN_THE_PAUSE_S = 3       # how long after the picture it is looked at again, inside the pause
START_DEADLINE_S = 10
END_DEADLINE_S = 5
PNG_RGBA = 6  # the screenshooter writes RGBA only when some pixel is not opaque

FENWARTH = None


class Weston:
    """Headless Weston on pixman with one output of size; --debug lets its screenshooter in."""

    def __init__(self, size):
        self.runtime = tempfile.mkdtemp(prefix="fenwarth-weston-")
        os.chmod(self.runtime, 0o700)
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        environment = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
        environment["XDG_RUNTIME_DIR"] = self.runtime
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=%d" % size[0],
             "--height=%d" % size[1], "--socket=wayland-1", "--idle-time=0", "--no-config", "--debug"],
            env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        self.client = {k: v for k, v in os.environ.items() if k not in ("SWAYSOCK", "XSCREENSAVER_WINDOW")}
        self.client.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY="wayland-1", DISPLAY=":0.bogus")
        deadline = time.monotonic() + START_DEADLINE_S
        while not os.path.exists(os.path.join(self.runtime, "wayland-1")):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("weston did not start: %s" % open(self.log.name).read())
            time.sleep(kit.POLL_S)

    def screenshot(self):
        """The output through weston-screenshooter, as an Image; one that is not
        opaque fails at once, since nothing on this desktop shows through."""
        with tempfile.TemporaryDirectory(prefix="fenwarth-weston-shot-") as directory:
            subprocess.run(["weston-screenshooter"], cwd=directory, env=self.client, check=True,
                           capture_output=True, timeout=30)
            shots = glob.glob(os.path.join(directory, "*.png"))
            assert len(shots) == 1, "weston-screenshooter wrote %s" % shots
            with open(shots[0], "rb") as f:
                data = f.read()
        if data[25] == PNG_RGBA:
            raise AssertionError("Weston's screenshot is not opaque: a pixel's unused byte reached it as alpha")
        return kit.read_png(data).image()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=END_DEADLINE_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class FullScreenToplevel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.weston = Weston(SIZE)

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()

    def test_the_picture_shows_opaque_and_stays_in_the_pause(self):
        saver = subprocess.Popen([FENWARTH, "-seed", "7"], env=self.weston.client, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        try:
            def shown():
                if saver.poll() is not None:
                    self.fail("fenwarth ended early: %s" % saver.stderr.read().decode())
                return self.weston.screenshot()

            want = kit.still(SIZE, 7)
            kit.poll_until_equal(shown, want, PICTURE_DEADLINE_S, "the toplevel's picture")
            time.sleep(IN_THE_PAUSE_S)
            self.assertIsNone(kit.first_difference(shown(), want), "in the pause")
            saver.terminate()
            self.assertEqual(saver.wait(timeout=END_DEADLINE_S), 0, "exit status")
            self.assertEqual(saver.stderr.read().decode(),
                             "seed 7\nfenwarth: the compositor has no layer shell: full-screen windows instead\n")
        finally:
            if saver.poll() is None:
                saver.kill()
                saver.wait()
            saver.stderr.close()


if __name__ == "__main__":
    FENWARTH = os.path.abspath(sys.argv[1])
    kit.use_render_tool(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
