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
import time

import picture_kit as kit
import render_model

CENTRE_RADIUS = 2      # the centre block compared per candidate: (2 r + 1) squared pixels
PICTURE_WAIT_S = 60.0  # a first picture on the largest test display under load


def part(image, rect):
    """The Image of the screenshot's rect (left, top, right, bottom)."""
    left, top, right, bottom = rect
    return image.crop(left, top, right - left, bottom - top)


def _centre_block(width, height):
    """The points of an area of that size that the centre block compares."""
    cx, cy = width // 2, height // 2
    return [(x, y) for y in range(cy - CENTRE_RADIUS, cy + CENTRE_RADIUS + 1)
            for x in range(cx - CENTRE_RADIUS, cx + CENTRE_RADIUS + 1) if 0 <= x < width and 0 <= y < height]


def centre_seeds(image, rect, ticks, monitor=0):
    """The seeds of that monitor for a primary's seed tick, tick in ticks (a
    range), whose first true-colour picture has the screenshot's pixels in the
    centre block of rect."""
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    block = _centre_block(width, height)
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


def drawn_ring(image, rect, picture, step=4):
    """How far rect's picture has come in the screenshot, told by the picture
    its seed gives (RGB rows of rect's size): the innermost square ring around
    rect's centre where a sampled pixel is not yet the picture's, when the
    screenshot shows the picture part-way drawn from the centre; else None
    (nothing lit yet, all of it there, or a pixel lit further out than the
    ring after that one: not drawn from the centre, or not the saver's window)."""
    left, top, right, bottom = rect
    width = right - left
    cx, cy = width // 2, (bottom - top) // 2
    missing, lit = None, -1
    for y in range(0, bottom - top, step):
        row = 3 * ((top + y) * image.width + left)
        for x in range(0, width, step):
            shown = image.rgb[row + 3 * x:row + 3 * x + 3]
            ring = max(abs(x - cx), abs(y - cy))
            if shown != picture[3 * (y * width + x):3 * (y * width + x) + 3]:
                missing = ring if missing is None else min(missing, ring)
            if any(shown):
                lit = max(lit, ring)
    return missing if missing is not None and 0 <= lit <= missing + 2 else None


# Palette mode's flow, where the saver rotates each monitor's palette itself:
# once a picture is complete, every frame is one of its seed's 64 palette stills.
# Its seed is found from the tick count as above, by the picture's centre and a
# grid over its middle at some cycling step.


class Display:
    """How a display shows colours, channel by channel (red, green, blue): each
    a table of 256 values."""

    def __init__(self, red, green, blue):
        self.channels = (bytes(red), bytes(green), bytes(blue))

    def colour(self, rgb):
        return tuple(channel[v] for channel, v in zip(self.channels, rgb))

    def image(self, image):
        rgb = bytearray(image.rgb)
        for c, channel in enumerate(self.channels):
            rgb[c::3] = rgb[c::3].translate(channel)
        return kit.Image(image.width, image.height, rgb)


TRUE_COLOUR = Display(range(256), range(256), range(256))
# A 16-bit (5-6-5) display: Wine keeps each channel's top bits, and the
# screenshot widens them again by repeating them (0x84: 10000 in five bits,
# then 10000100).
HIGH_COLOUR = Display((v & 0xF8 | v >> 5 for v in range(256)), (v & 0xFC | v >> 6 for v in range(256)),
                      (v & 0xF8 | v >> 5 for v in range(256)))


def palette_stills(size, seed, display=TRUE_COLOUR):
    """The seed's 64 palette stills (the list's index: the cycling step), as the display shows them."""
    stills = kit.palette_stills(size, seed)
    return stills if display is TRUE_COLOUR else [display.image(still) for still in stills]


def _shows(image, left, top, points, table, charges, display):
    """Whether the screenshot's pixels at points (of the area at left, top) are
    the picture's at one cycling step, within the model's slack."""
    seen, entries = [], []
    for x, y in points:
        p, slack = render_model.potential(charges, x, y)
        entries.append({render_model.palette_entry(q, 1) for q in (p - slack, p, p + slack)})
        seen.append(image.pixel(left + x, top + y))
    for steps in range(kit.STEPS_A_CYCLE):
        colours = render_model.shown_palette(table, steps)
        if all(s in {display.colour(colours[e]) for e in options} for s, options in zip(seen, entries)):
            return True
    return False


def flow_seed(image, rect, ticks, monitor=0, display=TRUE_COLOUR):
    """The seed of that monitor for a primary's seed tick, tick in ticks, whose
    finished first palette-mode picture the screenshot shows in rect at some
    cycling step, as the display shows colours: its centre block, then a grid
    over the middle of the area (a display of fewer colours leaves many a
    centre alike); else AssertionError."""
    left, top, right, bottom = rect
    width, height = right - left, bottom - top
    block = _centre_block(width, height)
    grid = [(width * i // 8, height * j // 8) for i in range(1, 8) for j in range(1, 8)]
    initial = render_model.initial_table()
    seeds = []
    for tick in ticks:
        seed = kit.monitor_seed(tick, monitor)
        gen = render_model.Generator(seed)
        table = list(initial)
        render_model.build_ramp(table, 1, gen)  # picture 1's ramp
        charges = render_model.draw_charges(gen, width, height)
        if (_shows(image, left, top, block, table, charges, display)
                and _shows(image, left, top, block + grid, table, charges, display)):
            seeds.append(seed)
    if len(seeds) != 1:
        raise AssertionError(f"{len(seeds)} seeds of ticks {ticks.start}..{ticks.stop - 1} (monitor {monitor}) give "
                             f"the palette picture at {rect}: {seeds}")
    return seeds[0]


def steps_shown(capture, rect, stills, seconds, distinct=2):
    """The cycling steps (indices into stills) that rect of successive captures
    shows, polled until that many different ones were seen; AssertionError if
    they were not within seconds. A capture that shows none (taken while the
    screen changed under it) is passed over."""
    shown = []
    deadline = time.monotonic() + seconds
    while len(set(shown)) < distinct:
        shot = kit.poll_until_equal(lambda: part(capture(), rect), stills, max(0.0, deadline - time.monotonic()),
                                    f"a palette still of the picture at {rect} (steps seen so far {shown})")
        shown.append(stills.index(shot))
    return shown


def flowing_part_way(image, rect, stills):
    """(step, ring) when the screenshot shows rect's first picture part-way
    drawn from its centre (drawn_ring) in the colours of one cycling step,
    the stills' index; else None."""
    left, top, right, bottom = rect
    block = _centre_block(right - left, bottom - top)
    best = None
    for step, still in enumerate(stills):
        if any(image.pixel(left + x, top + y) != still.pixel(x, y) for x, y in block):
            continue
        ring = drawn_ring(image, rect, still.rgb)
        if ring is not None and (best is None or ring > best[1]):
            best = (step, ring)
    return best
