"""A small PNG decoder for what the render tool writes: 8-bit RGB or 8-bit indexed,
not interlaced. Standard library only; every structural fault raises PngError."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGB, INDEXED = 2, 3


class PngError(Exception):
    pass


class Png:
    def __init__(self, width, height, colour_type, pixels, palette):
        self.width = width
        self.height = height
        self.colour_type = colour_type
        self.pixels = pixels    # bytes, row by row, filters undone
        self.palette = palette  # [(r, g, b)] or None


def _chunks(data):
    pos = len(SIGNATURE)
    while pos < len(data):
        if pos + 8 > len(data):
            raise PngError("truncated chunk header at byte %d" % pos)
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc_bytes = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(crc_bytes) != 4:
            raise PngError("truncated %r chunk" % kind)
        if zlib.crc32(kind + body) != struct.unpack(">I", crc_bytes)[0]:
            raise PngError("bad CRC in %r chunk" % kind)
        yield kind, body
        pos += 12 + length


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data holds %d bytes, want %d" % (len(raw), height * (stride + 1)))
    out = bytearray(height * stride)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upper_left = previous[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, previous[i], upper_left)) & 0xFF
        elif kind != 0:
            raise PngError("row %d has unknown filter %d" % (y, kind))
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return bytes(out)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise PngError("no PNG signature")
    header = None
    palette = None
    idat = []
    kinds = []
    for kind, body in _chunks(data):
        kinds.append(kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            if len(body) % 3:
                raise PngError("PLTE of %d bytes" % len(body))
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or header is None:
        raise PngError("chunks %r: want IHDR first and IEND last" % kinds)
    width, height, depth, colour_type, compression, filtering, interlace = header
    if depth != 8 or colour_type not in (RGB, INDEXED) or (compression, filtering, interlace) != (0, 0, 0):
        raise PngError("IHDR %r: want 8-bit RGB or indexed, not interlaced" % (header,))
    if colour_type == INDEXED and palette is None:
        raise PngError("indexed image without PLTE")
    pixels = _unfilter(zlib.decompress(b"".join(idat)), width, height, 3 if colour_type == RGB else 1)
    return Png(width, height, colour_type, pixels, palette)
