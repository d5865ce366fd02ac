"""An independent model of what the saver's rendering thread draws: the generator,
the charges, the potential, the colour mappings, the ramps and the cycled palette,
written from the drawing rules alone, in plain Python floats (IEEE doubles), so
that the render tool can be checked pixel for pixel.

The model's sine, cosine and arctangent are Python's, the platform's libm; the
tool's are the field's own (common/maths.h). Each is within 1 ulp of the true
value, so the two may differ by up to 2 ulps in a result, and a pixel whose
potential lies that close to a colour boundary may take the colour on the other
side. The model says which pixels lie that close (Picture.near_boundary), so that
a test can count the ones that differ instead of hiding them.
"""
import math

STATIC_ENTRIES = 20
RAMP_LEVELS = 64
ANIMATED_ENTRIES = 192
LOGICAL_ENTRIES = 212
TABLE_ENTRIES = 405
RESERVED = 1  # the flag of every animated entry
INT64_LIMIT = 2.0 ** 63

# System palette entries 0 to 19 of a standard 256-colour display.
STATIC_COLOURS = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (192, 220, 192), (166, 202, 240),
    (255, 251, 240), (160, 160, 164), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

INVERSE_SQUARE, RADIAL_WAVE, WINDING, RADIAL_RAMP, WAVE_WINDING, RAMP_WINDING, PETALS = range(7)


class Generator:
    """state = state * 214013 + 2531011 mod 2^32; value = bits 16 to 30."""

    def __init__(self, state=1):
        self.state = state & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def below(self, n):
        return self.next() % n


def draw_charges(gen, width, height):
    """[(x, y, strength, kind)], in the order the draws are taken."""
    charges = []
    for _ in range(gen.below(5) + 1):
        x = gen.below(width)
        y = gen.below(height)
        strength = (gen.below(101) - 50) / 50.0
        if strength == 0.0:
            strength = 1.0
        kind = gen.below(7)
        charges.append((x, y, strength, kind))
    return charges


def ieee_divide(a, b):
    """a / b as IEEE division does it: Python raises where C gives inf or NaN."""
    if b != 0.0:
        return a / b
    if a == 0.0 or math.isnan(a):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


MATHS_ULPS = 2  # how far another libm's sine, cosine or arctangent may be from ours


def potential(charges, px, py):
    """(p, slack): the potential, and how far a build whose sine, cosine and
    arctangent differ from this libm's by MATHS_ULPS may find it from p (each
    such result's difference carried through the operations after it, plus an ulp
    for each rounding it may change, doubled for safety)."""
    p = 0.0
    slack = 0.0
    for (x, y, strength, kind) in charges:
        dx = float(px - x)
        dy = float(py - y)
        r2 = dx * dx + dy * dy
        if kind == INVERSE_SQUARE:
            if r2 != 0.0:
                p += (strength * 1000.0) / r2
            continue
        if kind in (RADIAL_WAVE, WAVE_WINDING):
            wave = math.sin(math.sqrt(r2) / 20.0)
            p += wave * strength
            slack += abs(strength) * MATHS_ULPS * math.ulp(wave) + math.ulp(wave * strength)
        if kind in (RADIAL_RAMP, RAMP_WINDING):
            p += (strength * math.sqrt(r2)) / 500.0
        if kind in (WINDING, WAVE_WINDING, RAMP_WINDING):
            n = int(strength * 10.0)  # truncates toward zero, as the C++ conversion
            angle = math.atan(ieee_divide(dy, dx))
            term = (n * angle) / 3.14159265
            p += term
            slack += abs(n) * MATHS_ULPS * math.ulp(angle) / 3.14159265 + 2 * math.ulp(term)
        if kind == PETALS:
            angle = math.atan(ieee_divide(dy, dx))
            petal = math.cos(angle * 6.0)
            p += petal * strength
            # cos' is at most 1, so the angle's difference passes on at most 6-fold.
            angle_slack = 6.0 * MATHS_ULPS * math.ulp(angle) + math.ulp(angle * 6.0)
            slack += abs(strength) * (angle_slack + MATHS_ULPS * math.ulp(petal)) + math.ulp(petal * strength)
        slack += math.ulp(p)  # the sum's rounding
    return p, 2.0 * slack


def truncated(p, scale):
    """p * scale truncated toward zero to an int64; 0 for NaN or out of range."""
    scaled = p * scale
    if not (-INT64_LIMIT <= scaled < INT64_LIMIT):
        return 0
    return int(scaled)


def palette_entry(p, ramp):
    # Python ints are two's complement without end, so & keeps the low bits right
    # for negative values too (-19 & 63 == 45).
    return 3 * (truncated(p, 64.0) & 63) + ramp + STATIC_ENTRIES


def true_colour(p, divisors):
    v = truncated(p, 512.0) & 511
    if v >= 256:
        v = 511 - v
    return tuple(v // d for d in divisors)  # v >= 0: floor is truncation


def build_ramp(table, ramp, gen):
    for i in range(32):
        a = STATIC_ENTRIES + 3 * i + ramp
        entry = [0, 0, 0, RESERVED]
        if i >= 1:
            entry = list(table[a - 3])
            for c in range(3):  # red, green, blue, one draw each
                entry[c] = (entry[c] + gen.below(8)) & 0xFF
        entry = tuple(entry)
        mirrored = STATIC_ENTRIES + 3 * (63 - i) + ramp
        for slot in (a, a + ANIMATED_ENTRIES, mirrored, mirrored + ANIMATED_ENTRIES):
            table[slot] = entry


def initial_table():
    """As palette setup leaves it: static colours, ramps 0, 1, 2 from an unseeded generator."""
    table = [(0, 0, 0, 0)] * TABLE_ENTRIES
    for i, (r, g, b) in enumerate(STATIC_COLOURS):
        table[i] = (r, g, b, 0)
    gen = Generator()
    for ramp in range(3):
        build_ramp(table, ramp, gen)
    return table


def shown_palette(table, steps):
    """The 212 logical entries after `steps` cycling steps, as (r, g, b)."""
    start = STATIC_ENTRIES + 3 * (steps % RAMP_LEVELS)
    shown = table[:STATIC_ENTRIES] + table[start:start + ANIMATED_ENTRIES]
    return [entry[:3] for entry in shown]


class Picture:
    """What the area holds after picture N, and what made it."""

    def __init__(self, width, height, pixels, palette, charges, nan_pixels, near_boundary):
        self.width = width
        self.height = height
        self.pixels = pixels      # bytes: RGB triplets or palette entries, row by row
        self.palette = palette    # [(r, g, b)] * 212 in palette mode, else None
        self.charges = charges    # the last picture's charges
        self.nan_pixels = nan_pixels
        self.near_boundary = near_boundary  # {pixel index}: potential within slack of a colour boundary


def render(width, height, seed, pictures, palette_mode, steps=0):
    """Pictures 1 to `pictures` with the rendering thread's draws; every pixel of the
    area is drawn once per picture, so only the last picture's colours remain."""
    table = initial_table() if palette_mode else None
    gen = Generator(seed)
    ramp = 0
    divisors = None
    charges = None
    for _ in range(pictures):
        ramp = (ramp + 1) % 3
        if palette_mode:
            build_ramp(table, ramp, gen)
        else:
            divisors = [gen.below(8) + 1 for _ in range(3)]
        charges = draw_charges(gen, width, height)
        gen.below(10000)  # the pause after the picture

    out = bytearray()
    nan_pixels = 0
    near_boundary = set()
    scale = 64.0 if palette_mode else 512.0
    for y in range(height):
        for x in range(width):
            p, slack = potential(charges, x, y)
            nan_pixels += math.isnan(p)
            # The colour follows truncated(p, scale), which never falls as p rises.
            if truncated(p - slack, scale) != truncated(p + slack, scale):
                near_boundary.add(y * width + x)
            if palette_mode:
                out.append(palette_entry(p, ramp))
            else:
                out.extend(true_colour(p, divisors))
    shown = shown_palette(table, steps) if palette_mode else None
    return Picture(width, height, bytes(out), shown, charges, nan_pixels, near_boundary)


def spiral_order(width, height):
    """The pixels of the area in the order the spiral paints them: rings about
    the centre (width // 2, height // 2), ring k the row above from x = cx - k
    rightward, the column to the right downward, the row below leftward and the
    column to the left upward, each one step longer than the last; positions
    outside the area are passed over."""
    cx, cy = width // 2, height // 2
    order = []
    k = 0
    while len(order) < width * height:
        x, y = cx - k, cy - k
        path = []
        for _ in range(2 * k + 1):
            path.append((x, y))
            x += 1
        for _ in range(2 * k + 1):
            path.append((x, y))
            y += 1
        for _ in range(2 * k + 2):
            path.append((x, y))
            x -= 1
        for _ in range(2 * k + 2):
            path.append((x, y))
            y -= 1
        order.extend((px, py) for (px, py) in path if 0 <= px < width and 0 <= py < height)
        k += 1
    return order
