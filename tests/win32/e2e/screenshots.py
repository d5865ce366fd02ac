"""Screenshots of an X display as the picture kit's Images (xwd, then
ImageMagick's convert to a binary PPM), as a person at the display would see
them: on an 8-bit display through the colour map installed in the hardware,
which is the saver window's own when Wine gives it one, not the root window's."""
import subprocess

import picture_kit as kit


def screenshot(x_env, timeout):
    """The whole screen of the display in x_env's DISPLAY."""
    xwd = subprocess.run(["xwd", "-root", "-icmap", "-silent"], env=x_env, capture_output=True, timeout=timeout, check=True)
    ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, capture_output=True, timeout=timeout,
                         check=True)
    return kit.read_ppm(ppm.stdout)
