"""FENFLOW.SCR on the true-colour display, seen from outside: palette mode's
flow without a hardware palette. Once the first picture is complete every
frame is one of its seed's 64 palette stills (fenwarth-render --palette
--steps T) at steps that move on; while it unrolls, the part drawn so far flows
the same way with black beyond it; the preview flows; input ends it as it ends
FENWARTH.SCR."""
import unittest

from flows import FlowCase
from harness import HOME, PREVIEW_TITLE, WM_CLOSE, Config, wait_for
from pictures import flowing_part_way


class FullScreen(FlowCase):
    def start(self):
        self.use_window_surface()
        self.session.move_pointer(*HOME)
        ticks_before = self.session.probe.screen()["ticks"]
        process, _ = self.session.start_full_screen(scr=Config.flow_scr())
        return process, ticks_before

    def test_flows_while_it_unrolls_and_once_it_is_complete(self):
        process, ticks_before = self.start()
        shots = self.first_pictures(process)
        ticks = range(ticks_before, self.session.probe.screen()["ticks"] + 1)
        screen = (0, 0, *self.session.screen_size)
        _, stills = self.assertFlows(screen, ticks)
        # Part-way, each frame shows the picture so far at one step, black beyond
        # it; the frames' steps move on while the drawn part grows.
        half = max(self.session.screen_size) // 2
        part_way = [found for found in (flowing_part_way(shot, screen, stills) for shot in shots)
                    if found and 8 <= found[1] < half - 8]
        steps = [step for step, _ in part_way]
        self.assertGreater(len(set(steps)), 1, f"while the picture unrolled ({len(shots)} screenshots), "
                                               f"part-way frames at (step, ring) {part_way}")
        print(f"part-way: {len(part_way)} of {len(shots)} screenshots, (step, ring) {part_way[:3]}...{part_way[-3:]}")
        rings = [ring for _, ring in part_way]
        self.assertEqual(rings, sorted(rings), f"the drawn ring shrank: (step, ring) {part_way}")
        self.assertEqual(process.calls("SetSystemPaletteUse") + process.calls("SetSysColors"), [],
                         "hardware palette calls without a hardware palette")
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status after a key")

    def test_input_ends_it(self):
        x, y = HOME
        for name, command in [("key a", ["key", "a"]), ("left click", ["click", 1]),
                              ("move of (3, 2)", ["mousemove", x + 3, y + 2])]:
            with self.row(input=name):
                process, _ = self.start()
                self.session.xdo(*command)
                self.assertEqual(self.session.end_status(process), 0, f"exit status after {name}")


class Preview(FlowCase):
    def test_flows_in_its_parent(self):
        """Seen in a preview whose parent is the desktop (test_preview.py says why)."""
        self.use_window_surface()
        screen = self.session.probe.screen()
        process = self.session.saver("/p", screen["desktop"], scr=Config.flow_scr())

        def preview():
            found = [w for w in self.session.saver_windows() if w["title"] == PREVIEW_TITLE]
            return found[0]["hwnd"] if found else None
        child = wait_for("the preview window on the desktop", preview)
        self.first_pictures(process)
        self.assertFlows((0, 0, *self.session.screen_size),
                         range(screen["ticks"], self.session.probe.screen()["ticks"] + 1))
        self.session.probe.ask("post", child, WM_CLOSE, 0, 0)
        self.assertEqual(self.session.end_status(process), 0, "exit status after WM_CLOSE")


if __name__ == "__main__":
    unittest.main()
