"""What the tests of FENFLOW.SCR's flow share on every display: Wine's own copy
of the window's pixels, the wait for each monitor's first picture with the
screenshots taken on the way, and the check that a monitor's frames are its
seed's palette stills at steps that move on."""
import time

from harness import REG_SZ, X11_DRIVER_KEY, Case, pauses
from pictures import PICTURE_WAIT_S, TRUE_COLOUR, flow_seed, palette_stills, steps_shown

FLOW_WAIT_S = 20.0       # for frames that are palette stills, once the picture is complete
PART_WAY_SHOTS = 60      # screenshots kept while the first picture unrolls


class FlowCase(Case):
    """What the flow tests on each display share."""
    display = TRUE_COLOUR  # how the display shows colours

    def use_window_surface(self):
        """Wine's default, which the test prefixes turn off (tools/lib/test-env.sh):
        a copy of the window's pixels that reaches the screen only when the
        window's own thread waits for messages, so a flow shown by another
        thread would stay still. For the saver started next, until the test ends."""
        self.session.set_registry("HKCU", X11_DRIVER_KEY, "ClientSideGraphics", REG_SZ, "Y")

    def first_pictures(self, process, monitors=1):
        """Waits until every monitor's first picture is complete (each
        rendering thread's first pause); the screenshots taken on the way."""
        shots = []
        deadline = time.monotonic() + PICTURE_WAIT_S
        while len(pauses(process)) < monitors:
            self.assertTrue(process.alive(), f"FENFLOW.SCR ended with {process.wait(0)} before its first picture")
            self.assertLess(time.monotonic(), deadline, f"no complete first picture within {PICTURE_WAIT_S} s")
            shot = self.session.screenshot()
            if len(shots) < PART_WAY_SHOTS:
                shots.append(shot)
        return shots

    def assertFlows(self, rect, ticks, monitor=0):
        """rect shows its seed's first picture at cycling steps that move on;
        the seed and its stills."""
        seed = flow_seed(self.session.screenshot(), rect, ticks, monitor, self.display)
        stills = palette_stills((rect[2] - rect[0], rect[3] - rect[1]), seed, self.display)
        steps = steps_shown(self.session.screenshot, rect, stills, FLOW_WAIT_S)
        print(f"\nflow at {rect}: seed {seed}, steps {steps}")
        return seed, stills
