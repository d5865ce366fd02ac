"""Which picture the saver drew, told from outside. A rendering thread seeds
its generator from the tick count (the clock every process of a prefix
shares), by the monitor seed rule for the monitors after the primary; so the
seed lies in the tick window around the saver's start. Each candidate's first
pixels, the spiral's centre, are computed with the independent model of
tests/render (cheap), and the seed whose centre matches the screenshot is
rendered by fenwarth-render at the monitor's size and compared pixel for
pixel with the monitor's part of the screenshot. Use: the probe's tick count
before the start, Session.complete_picture, the tick count after it, then
assert_picture_is_render for each monitor's rectangle."""
import picture_kit as kit
import render_model

CENTRE_RADIUS = 2      # the centre block compared per candidate: (2 r + 1) squared pixels
PICTURE_WAIT_S = 60.0  # a first picture on the largest test display under load


def part(image, rect):
    """The Image of the screenshot's rect (left, top, right, bottom)."""
    left, top, right, bottom = rect
    return image.crop(left, top, right - left, bottom - top)


def centre_seeds(image, rect, ticks, monitor=0):
    """The seeds of that monitor for a primary's seed tick, tick in ticks (a
    range), whose first true-colour picture has the screenshot's pixels in the
    centre block of rect."""
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    cx, cy = width // 2, height // 2
    block = [(x, y) for y in range(cy - CENTRE_RADIUS, cy + CENTRE_RADIUS + 1)
             for x in range(cx - CENTRE_RADIUS, cx + CENTRE_RADIUS + 1) if 0 <= x < width and 0 <= y < height]
    shown = [image.pixel(left + x, top + y) for x, y in block]
    seeds = []
    for tick in ticks:
        seed = kit.monitor_seed(tick, monitor)
        gen = render_model.Generator(seed)
        divisors = [gen.below(8) + 1 for _ in range(3)]
        charges = render_model.draw_charges(gen, width, height)
        if all(_may_show(charges, divisors, x, y, s) for (x, y), s in zip(block, shown)):
            seeds.append(seed)
    return seeds


def _may_show(charges, divisors, x, y, shown):
    """The model's colour at (x, y), or one the saver's own maths may give from
    a potential the model's slack away (its libm is not the saver's)."""
    p, slack = render_model.potential(charges, x, y)
    return shown in {render_model.true_colour(q, divisors) for q in (p - slack, p, p + slack)}


def assert_picture_is_render(image, rect, ticks, monitor=0):
    """The finished first picture in the screenshot's rect (left, top, right,
    bottom) is fenwarth-render's for that size and the monitor's seed for a
    primary's seed tick, tick in ticks; returns that seed, else raises
    AssertionError saying what was seen."""
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    seeds = centre_seeds(image, rect, ticks, monitor)
    if not seeds:
        raise AssertionError(f"no seed of ticks {ticks.start}..{ticks.stop - 1} (monitor {monitor}) gives the centre "
                             f"of the {width}x{height} picture at ({left}, {top})")
    differences = []
    for seed in seeds:
        found = kit.first_difference(part(image, rect), kit.still((width, height), seed))
        if not found:
            return seed
        differences.append(f"seed {seed}: {found}")
    raise AssertionError(f"the {width}x{height} picture at ({left}, {top}) is not fenwarth-render's: "
                         + "; ".join(differences))
