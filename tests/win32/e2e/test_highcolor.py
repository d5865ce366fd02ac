"""FENFLOW.SCR on the 16-bit display, seen from outside: once the first
picture is complete every frame is one of its seed's palette stills at steps
that move on, each colour as a 5-6-5 display shows it."""
import unittest

from flows import FlowCase
from harness import HOME, Config
from pictures import HIGH_COLOUR


class SixteenBits(FlowCase):
    kind = "highcolor"
    display = HIGH_COLOUR

    def test_flows_once_the_picture_is_complete(self):
        screen = self.session.probe.screen()
        self.assertEqual(screen["bits"], 16, "the display's bits per pixel")
        self.use_window_surface()
        self.session.move_pointer(*HOME)
        process, _ = self.session.start_full_screen(scr=Config.flow_scr())
        self.first_pictures(process)
        self.assertFlows((0, 0, *self.session.screen_size),
                         range(screen["ticks"], self.session.probe.screen()["ticks"] + 1))
        self.session.xdo("key", "space")
        self.assertEqual(self.session.end_status(process), 0, "exit status after a key")


if __name__ == "__main__":
    unittest.main()
