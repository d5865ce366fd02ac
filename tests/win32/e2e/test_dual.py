"""The full-screen saver on the two-monitor display (1024 x 768 primary, 800 x
600 to its right): one window over the virtual screen, a picture of its own on
each monitor that grows from that monitor's centre and is fenwarth-render's for
its size and seed, a window on the second monitor hidden, input over either
monitor ending it, and a soak of starts and stops that leaves nothing behind.

The strip below the second monitor is outside every monitor: the nested X
server has no pixels there (a screenshot reads noise), so its black is checked
from inside, by the surface tests."""
import random
import statistics
import time
import unittest

from flows import FlowCase
from harness import FULL_SCREEN_TITLE, HOME, REG_SZ, X11_DRIVER_KEY, Config, wait_for
import picture_kit as kit
from pictures import PICTURE_WAIT_S, assert_picture_is_render, drawn_ring, part

PRIMARY = (0, 0, 1024, 768)
SECOND = (1024, 0, 1824, 600)
VIRTUAL = [0, 0, 1824, 768]
HOME_SECOND = (1400, 300)         # on the second monitor
HOST_PLACE = (1250, 200)          # where the other window sits, on the second monitor
SOAK_STARTS = 12
HOST_GREY = (128, 128, 128)       # the preview host's background


class Monitors(FlowCase):
    kind = "dual"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # openbox keeps a full-screen window to one monitor; Windows places the
        # window where it asks, as Wine does when no window manager takes it.
        cls.session.set_registry("HKCU", X11_DRIVER_KEY, "Managed", REG_SZ, "N")

    def test_display_has_two_monitors(self):
        screen = self.session.probe.screen()
        self.assertEqual(screen["virtual"], VIRTUAL, "virtual screen")
        self.assertEqual(sorted((m["rect"], m["primary"]) for m in screen["monitors"]),
                         [(list(PRIMARY), 1), (list(SECOND), 0)], "monitors")

    def test_each_monitor_shows_its_own_picture_over_what_was_there(self):
        host = self.session.host()
        self.assertEqual(self.session.probe.ask("move", host.hwnd, *HOST_PLACE)["moved"], 1, "the other window moved")
        wait_for("the other window on the second monitor",
                 lambda: self.session.probe.info(host.hwnd)["rect"][0] >= SECOND[0])
        client = self.session.probe.info(host.hwnd)
        inside = (client["origin"][0] + 20, client["origin"][1] + 20)
        wait_for("the other window shown", lambda: self.session.screenshot().pixel(*inside) == HOST_GREY)

        self.session.move_pointer(*HOME)
        ticks_before = self.session.probe.screen()["ticks"]
        # Watched from the start, so that the pictures are caught part-way.
        process = self.session.saver("/s")
        screenshots = []

        def seen(image):
            if len(screenshots) < 40:
                screenshots.append(image)

        image = self.session.complete_picture(process, PICTURE_WAIT_S, monitors=2, seen=seen)
        ticks_after = self.session.probe.screen()["ticks"]
        self.assertIsNotNone(image, f"no complete first pictures within {PICTURE_WAIT_S} s")
        hwnd = self.session.full_screen_window(process)
        self.assertFullScreenWindow(hwnd, VIRTUAL)

        ticks = range(ticks_before, ticks_after + 1)
        primary_seed = assert_picture_is_render(image, PRIMARY, ticks)
        second_seed = assert_picture_is_render(image, SECOND, ticks, monitor=1)
        print(f"\ndual: seeds {primary_seed} and {second_seed} of {len(ticks)} ticks, "
              f"{len(screenshots)} screenshots on the way")
        self.assertNotEqual(primary_seed, second_seed, "both monitors seeded alike")
        # Each monitor's picture grows from its own centre: seen part-way, it is
        # its seed's picture up to a ring and black beyond (a scan from the top
        # would light the far rows first).
        for rect, seed in [(PRIMARY, primary_seed), (SECOND, second_seed)]:
            picture = kit.still((rect[2] - rect[0], rect[3] - rect[1]), seed).rgb
            half = max(rect[2] - rect[0], rect[3] - rect[1]) // 2
            rings = [r for r in (drawn_ring(shot, rect, picture) for shot in screenshots)
                     if r is not None and r < half - 8]
            self.assertTrue(rings, f"monitor {rect} was never seen part-way drawn from its centre")
            self.assertEqual(rings, sorted(rings), f"monitor {rect}: the drawn ring shrank: {rings}")
        centre = (PRIMARY[0] + 112, PRIMARY[1] + 84, PRIMARY[0] + 912, PRIMARY[1] + 684)
        self.assertNotEqual(part(image, centre).rgb, part(image, SECOND).rgb, "both monitors show one picture")
        self.assertNotEqual(image.pixel(*inside), HOST_GREY, "the window on the second monitor still shows")
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status after a key")

    def test_flow_gives_each_monitor_its_own_flowing_picture(self):
        """FENFLOW.SCR: no monitor black, each its own seed's stills at steps that move on."""
        self.use_window_surface()
        self.session.move_pointer(*HOME)
        ticks_before = self.session.probe.screen()["ticks"]
        process, hwnd = self.session.start_full_screen(scr=Config.flow_scr())
        self.assertFullScreenWindow(hwnd, VIRTUAL)
        self.first_pictures(process, monitors=2)
        ticks = range(ticks_before, self.session.probe.screen()["ticks"] + 1)
        primary_seed, _ = self.assertFlows(PRIMARY, ticks)
        second_seed, _ = self.assertFlows(SECOND, ticks, monitor=1)
        self.assertNotEqual(primary_seed, second_seed, "both monitors seeded alike")
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status after a key")

    def test_input_over_either_monitor_ends_it(self):
        x, y = HOME_SECOND
        rows = [
            ("move on the second monitor", HOME_SECOND, ["mousemove", x + 5, y]),
            ("click on the second monitor", HOME_SECOND, ["click", 1]),
            ("key with the pointer on the second monitor", HOME_SECOND, ["key", "a"]),
            ("move on the primary", HOME, ["mousemove", HOME[0], HOME[1] - 6]),
            ("move from the primary onto the second monitor", (1020, 300), ["mousemove", 1030, 300]),
        ]
        for name, start, command in rows:
            with self.row(input=name):
                self.session.move_pointer(*start)
                process, _ = self.session.start_full_screen()
                time.sleep(0.3)
                self.session.xdo(*command)
                self.assertEqual(self.session.end_status(process), 0, f"exit status after {name}")

    def test_soak_of_starts_and_stops_leaves_nothing_behind(self):
        rng = random.Random(8)
        colours = self.session.probe.screen()["syscolors"]
        latencies = []
        for run in range(1, SOAK_STARTS + 1):
            with self.row(run=run):
                self.session.move_pointer(*(HOME if run % 2 else HOME_SECOND))
                process, _ = self.session.start_full_screen()
                time.sleep(rng.uniform(0.0, 1.5))
                pressed = time.monotonic()
                self.session.xdo("key", "Escape")
                self.assertEqual(self.session.end_status(process), 0, f"run {run}: exit status")
                latencies.append(time.monotonic() - pressed)
                self.assertEqual(self.session.saver_windows(), [], f"run {run}: saver windows left")
                self.assertIsNone(self.session.probe.find(FULL_SCREEN_TITLE) or None, f"run {run}: found by title")
                self.assertEqual(self.session.probe.screen()["syscolors"], colours, f"run {run}: system colours")
                self.assertEqual(process.calls("SetSystemPaletteUse"), [], f"run {run}: palette calls")
        print(f"\ndual soak: key press to exit (the process gone) median {statistics.median(latencies) * 1000:.0f} ms, "
              f"max {max(latencies) * 1000:.0f} ms over {len(latencies)} runs")


if __name__ == "__main__":
    unittest.main()
