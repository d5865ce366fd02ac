"""Which picture the saver drew, told from outside. A rendering thread seeds
its generator from the tick count (the clock every process of a prefix
shares), plus MONITOR_SEED_STEP once per monitor after the primary; so the
seed lies in the tick window around the saver's start. Each candidate's first
pixels, the spiral's centre, are computed with the independent model of
tests/render (cheap), and the seed whose centre matches the screenshot is
rendered by fenwarth-render at the monitor's size and compared pixel for
pixel with the monitor's part of the screenshot. Use: the probe's tick count
before the start, Session.complete_picture, the tick count after it, then
assert_picture_is_render for each monitor's rectangle."""
import os
import subprocess
import sys
import tempfile

from processes import WAIT_S, Config

MONITOR_SEED_STEP = 0x9E3779B9
CENTRE_RADIUS = 2      # the centre block compared per candidate: (2 r + 1) squared pixels
PICTURE_WAIT_S = 60.0  # a first picture on the largest test display under load


def _render_modules():
    models = os.path.join(Config.source_dir, "tests", "render")
    if models not in sys.path:
        sys.path.insert(0, models)
    import png_reader
    import render_model
    return png_reader, render_model


def render_tool():
    """The native build's fenwarth-render; its absence fails the test."""
    path = Config.render_tool
    if not path or not os.access(path, os.X_OK):
        raise AssertionError(f"fenwarth-render not found at {path!r}: build the native preset "
                             "(cmake --build --preset native), as tools/test does")
    return path


def centre_seeds(image, rect, ticks, offset=0):
    """The seeds tick + offset, tick in ticks (a range), whose first true-colour
    picture has the screenshot's pixels in the centre block of rect."""
    _, model = _render_modules()
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    cx, cy = width // 2, height // 2
    block = [(x, y) for y in range(cy - CENTRE_RADIUS, cy + CENTRE_RADIUS + 1)
             for x in range(cx - CENTRE_RADIUS, cx + CENTRE_RADIUS + 1) if 0 <= x < width and 0 <= y < height]
    shown = [image.pixel(left + x, top + y) for x, y in block]
    seeds = []
    for tick in ticks:
        seed = (tick + offset) & 0xFFFFFFFF
        gen = model.Generator(seed)
        divisors = [gen.below(8) + 1 for _ in range(3)]
        charges = model.draw_charges(gen, width, height)
        if all(_may_show(model, charges, divisors, x, y, s) for (x, y), s in zip(block, shown)):
            seeds.append(seed)
    return seeds


def _may_show(model, charges, divisors, x, y, shown):
    """The model's colour at (x, y), or one the saver's own maths may give from
    a potential the model's slack away (its libm is not the saver's)."""
    p, slack = model.potential(charges, x, y)
    return shown in {model.true_colour(q, divisors) for q in (p - slack, p, p + slack)}


def rendered(width, height, seed):
    """fenwarth-render's first picture of that size and seed, as RGB bytes row by row."""
    png_reader, _ = _render_modules()
    with tempfile.TemporaryDirectory(prefix="fenwarth-e2e-render-") as scratch:
        out = os.path.join(scratch, "picture.png")
        subprocess.run([render_tool(), "--size", f"{width}x{height}", "--seed", str(seed), out], check=True,
                       capture_output=True, timeout=10 * WAIT_S)
        return png_reader.read_png(out).pixels


def difference(image, rect, pixels):
    """"" when the screenshot's rect holds exactly these RGB pixels, else how many differ and the first."""
    left, top, right, bottom = rect
    width = right - left
    differing, first = 0, None
    for y in range(bottom - top):
        start = 3 * ((top + y) * image.width + left)
        row = image.pixels[start:start + 3 * width]
        wanted = pixels[3 * y * width:3 * (y + 1) * width]
        if row != wanted:
            for x in range(width):
                if row[3 * x:3 * x + 3] != wanted[3 * x:3 * x + 3]:
                    differing += 1
                    if first is None:
                        first = (x, y, tuple(row[3 * x:3 * x + 3]), tuple(wanted[3 * x:3 * x + 3]))
    if not differing:
        return ""
    x, y, got, wanted = first
    return f"{differing} pixels differ, first at ({x}, {y}): got {got}, wanted {wanted}"


def assert_picture_is_render(image, rect, ticks, offset=0):
    """The finished first picture in the screenshot's rect (left, top, right,
    bottom) is fenwarth-render's for that size and a seed tick + offset, tick in
    ticks; returns that seed, else raises AssertionError saying what was seen."""
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    seeds = centre_seeds(image, rect, ticks, offset)
    if not seeds:
        raise AssertionError(f"no seed of ticks {ticks.start}..{ticks.stop - 1} (+{offset:#x}) gives the centre of "
                             f"the {width}x{height} picture at ({left}, {top})")
    differences = []
    for seed in seeds:
        found = difference(image, rect, rendered(width, height, seed))
        if not found:
            return seed
        differences.append(f"seed {seed}: {found}")
    raise AssertionError(f"the {width}x{height} picture at ({left}, {top}) is not fenwarth-render's: "
                         + "; ".join(differences))
