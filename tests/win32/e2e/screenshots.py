"""Screenshots of an X display as RGB images (xwd, then ImageMagick's convert
to a binary PPM), as a person at the display would see them: on an 8-bit
display through the colour map installed in the hardware, which is the saver
window's own when Wine gives it one, not the root window's."""
import subprocess


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def lit(self, left, top, right, bottom, step=4):
        """How many of the sampled pixels of the rectangle are not black, and how many were sampled."""
        lit = total = 0
        for y in range(top, bottom, step):
            row = 3 * y * self.width
            for x in range(left, right, step):
                i = row + 3 * x
                total += 1
                if self.pixels[i] or self.pixels[i + 1] or self.pixels[i + 2]:
                    lit += 1
        return lit, total


def read_ppm(data):
    """A binary PPM (P6, maxval 255) as an Image."""
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError(f"screenshot is not an 8-bit P6 image: {fields}")
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, data[position + 1:position + 1 + 3 * width * height])


def screenshot(x_env, timeout):
    """The whole screen of the display in x_env's DISPLAY."""
    xwd = subprocess.run(["xwd", "-root", "-icmap", "-silent"], env=x_env, capture_output=True, timeout=timeout, check=True)
    ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, capture_output=True, timeout=timeout,
                         check=True)
    return read_ppm(ppm.stdout)
