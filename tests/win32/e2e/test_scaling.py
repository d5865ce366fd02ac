"""The configure box and the preview at 100, 150 and 200 % scaling (LogPixels
96, 144, 192). Wine stretches nothing for a program, DPI-aware or not, but the
configure box's dialog units follow its font, which follows the scaling: at
200 % the box is about twice as large. It must still fit the screen, keep every
control inside it and apart from the others, and take a click on OK; the
preview must still fill its host."""
import unittest

from harness import CONFIGURE_TITLE, DESKTOP_KEY, IDOK, REG_DWORD, WM_CLOSE, Case, wait_for

SCALINGS = [96, 144, 192]


def inside(inner, outer):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def overlap(a, b):
    return max(a[0], b[0]) < min(a[2], b[2]) and max(a[1], b[1]) < min(a[3], b[3])


class ScalingTests(Case):
    def test_configure_box_and_preview_at_each_scaling(self):
        probe = self.session.probe
        widths = {}
        for dpi in SCALINGS:
            with self.row(dpi=dpi):
                mark = len(self.session.undo)
                self.session.set_registry("HKCU", DESKTOP_KEY, "LogPixels", REG_DWORD, dpi)
                try:
                    process = self.session.saver("/c")
                    dialog = self.session.configure_box(process)
                    self.assertIsInstance(dialog, int, f"{dpi} dpi: the configure box")
                    info = probe.info(dialog)
                    box = info["rect"]
                    widths[dpi] = box[2] - box[0]
                    width, height = self.session.screen_size
                    self.assertTrue(inside(box, [0, 0, width, height]), f"{dpi} dpi: the box {box} leaves the screen")
                    ox, oy = info["origin"]
                    client = [ox, oy, ox + info["client"][2], oy + info["client"][3]]
                    controls = [(c["title"], probe.info(c["hwnd"])["rect"]) for c in info["children"]]
                    for title, rect in controls:
                        self.assertTrue(inside(rect, client), f"{dpi} dpi: {title!r} {rect} outside the box {client}")
                    for i, (a, ra) in enumerate(controls):
                        for b, rb in controls[i + 1:]:
                            self.assertFalse(overlap(ra, rb), f"{dpi} dpi: {a!r} {ra} overlaps {b!r} {rb}")
                    left, top, right, bottom = probe.ask("dlgitem", dialog, IDOK)["rect"]
                    wait_for("the X focus on the configure box", lambda: self.session.focus_name() == CONFIGURE_TITLE)
                    self.session.xdo("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
                    self.assertEqual(self.session.end_status(process), 1, f"{dpi} dpi: status after a click on OK")

                    host = self.session.host()
                    preview = self.session.saver("/p", host.hwnd)
                    shown = probe.info(self.session.preview_window(host, preview))
                    placed = probe.info(host.hwnd)
                    hx, hy = placed["origin"]
                    wanted = [hx, hy, hx + placed["client"][2], hy + placed["client"][3]]
                    self.assertEqual(shown["rect"], wanted, f"{dpi} dpi: the preview against its host's client area")
                    probe.ask("post", host.hwnd, WM_CLOSE, 0, 0)
                    self.assertEqual(self.session.end_status(preview), 0, f"{dpi} dpi: status of the preview")
                finally:
                    self.session.undo_since(mark)
        print(f"\nscaling: configure box widths by LogPixels {widths}")
        self.assertGreater(widths[SCALINGS[-1]], 1.5 * widths[SCALINGS[0]],
                           f"the box did not scale with LogPixels (widths {widths}), so the rows test nothing")


if __name__ == "__main__":
    unittest.main()
