"""The full-screen saver on the 8-bit PseudoColor display: palette mode seen
from outside (FENFLOW.SCR's too, which is FENWARTH.SCR's here), and a soak of
many starts, each ended by real input after a random delay, some while the
first picture is drawn and some after it.

The system palette use is per process under Wine, so the saver's own calls are
read from its relay trace; the system colours are read by the probe."""
import os
import random
import statistics
import time
import unittest

from harness import HOME, SYSPAL_NOSTATIC, SYSPAL_STATIC, Case, Config
from pictures import PICTURE_WAIT_S

MIN_REALIZED = 192
SOAK_STARTS = 30
FIRST_PICTURE_WAIT_S = 20.0   # how long a soak run may wait for its first picture before its input


class PaletteDisplayTests(Case):
    kind = "palette"

    def check_palette_restored(self, process, colours_before, run):
        uses = [c.args[1] for c in process.calls("SetSystemPaletteUse")]
        self.assertTrue(uses, f"{run}: no SetSystemPaletteUse call in palette mode")
        self.assertEqual(uses[-1], SYSPAL_STATIC, f"{run}: the last palette use set, of {uses}")
        if SYSPAL_NOSTATIC in uses:
            restores = process.calls("SetSysColors")
            self.assertEqual([c.args[0] for c in restores], [20], f"{run}: SetSysColors calls after NOSTATIC")
        self.assertEqual(self.session.probe.screen()["syscolors"], colours_before, f"{run}: system colours after")

    def test_palette_mode_draws_and_restores_the_display(self):
        """FENFLOW.SCR is FENWARTH.SCR here: the hardware palette, none of its own flow."""
        screen = self.session.probe.screen()
        self.assertEqual((screen["bits"], screen["sizepalette"]), (8, 256), "the display is 8-bit with a palette")
        for scr in [Config.scr(), Config.flow_scr()]:
            with self.row(file=os.path.basename(scr)):
                self.session.move_pointer(*HOME)
                process, _ = self.session.start_full_screen(scr=scr)
                self.assertTrue(self.session.complete_picture(process, PICTURE_WAIT_S) is not None,
                                f"no complete picture within {PICTURE_WAIT_S} s")
                print(f"\npalette run: first picture seen {time.monotonic() - process.started:.1f} s after the start")
                realized = [c.result for c in process.calls("RealizePalette")]
                self.assertTrue(realized and realized[0] >= MIN_REALIZED,
                                f"entries realized at setup: {realized}, wanted at least {MIN_REALIZED}")
                self.assertEqual(process.calls("SetTimer", "CreateDIBSection"), [], "calls of the flow")
                self.session.xdo("key", "space")
                self.assertEqual(self.session.end_status(process), 0, "exit status after a key")
                self.check_palette_restored(process, screen["syscolors"], "palette run")

    def test_soak_of_starts_ended_by_input(self):
        seed = int(os.environ.get("FENWARTH_E2E_SEED", time.time()))
        print(f"\nsoak: seed {seed} (FENWARTH_E2E_SEED repeats it)")
        rng = random.Random(seed)
        x, y = HOME
        inputs = [["key", "Escape"], ["key", "a"], ["click", 1], ["click", 3], ["mousemove", x + 40, y - 30]]
        latencies, phases = [], {"drawing": 0, "after the first picture": 0}
        for run in range(1, SOAK_STARTS + 1):
            with self.row(run=run):
                self.session.move_pointer(*HOME)
                colours = self.session.probe.screen()["syscolors"]
                process, _ = self.session.start_full_screen()
                if run % 5 == 0:
                    # After the first picture when this machine gets there in time.
                    done = self.session.complete_picture(process, FIRST_PICTURE_WAIT_S) is not None
                    time.sleep(rng.uniform(0.0, 1.0))
                else:
                    done = False
                    time.sleep(rng.uniform(0.0, 1.2))
                phases["after the first picture" if done else "drawing"] += 1
                action = rng.choice(inputs)
                ended_at = time.monotonic()
                self.session.xdo(*action)
                status = self.session.end_status(process)
                latencies.append(time.monotonic() - ended_at)
                self.assertEqual(status, 0, f"run {run}: exit status after {action}")
                self.check_palette_restored(process, colours, f"run {run}")
        print(f"soak: {len(latencies)} runs; ended during {phases}; input to end "
              f"median {statistics.median(latencies) * 1000:.0f} ms, max {max(latencies) * 1000:.0f} ms")


if __name__ == "__main__":
    unittest.main()
