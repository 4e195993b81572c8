#!/usr/bin/env python3
"""Writes a seed corpus for picture_fuzz: small valid pictures of every format the cover accepts.

Usage: make_picture_seeds.py OUTPUT_FOLDER. Needs ImageMagick's convert.
"""
import os
import struct
import subprocess
import sys
import tempfile

# 5 x 3 pixels with distinct colours, so that orientation and palettes matter.
PIXELS = [[(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 0, 0)],
          [(255, 255, 255), (10, 20, 30), (128, 128, 128), (0, 255, 255), (255, 0, 255)],
          [(1, 2, 3), (250, 128, 6), (60, 70, 80), (90, 0, 200), (33, 66, 99)]]

# (seed name, convert options, output format and file name)
CONVERTED = [
    ("bmp-24.bmp", [], "BMP3:x.bmp"),
    ("bmp-8.bmp", ["-type", "Palette"], "BMP3:x.bmp"),
    ("bmp-rle8.bmp", ["-type", "Palette", "-compress", "RLE"], "BMP3:x.bmp"),
    ("bmp-1.bmp", ["-type", "Bilevel"], "BMP3:x.bmp"),
    ("bmp-core.bmp", [], "BMP2:x.bmp"),
    ("bmp-v5-alpha.bmp", ["-transparent", "red"], "BMP:x.bmp"),
    ("png-24.png", [], "PNG24:x.png"),
    ("png-palette.png", ["-transparent", "red"], "PNG8:x.png"),
    ("png-48.png", [], "PNG48:x.png"),
    ("png-alpha-interlaced.png", ["-transparent", "red", "-interlace", "PNG"], "PNG32:x.png"),
    ("png-grey.png", ["-colorspace", "Gray", "-depth", "2"], "PNG:x.png"),
    ("jpeg.jpg", ["-quality", "90"], "JPEG:x.jpg"),
    ("jpeg-progressive.jpg", ["-interlace", "JPEG"], "JPEG:x.jpg"),
    ("jpeg-grey.jpg", ["-colorspace", "Gray"], "JPEG:x.jpg"),
    ("jpeg-cmyk.jpg", ["-colorspace", "CMYK"], "JPEG:x.jpg"),
    ("gif.gif", [], "GIF:x.gif"),
    ("gif-transparent-interlaced.gif", ["-transparent", "red", "-interlace", "GIF"], "GIF:x.gif"),
    ("pcx-8.pcx", ["-type", "Palette"], "PCX:x.pcx"),
    ("pcx-24.pcx", ["-type", "TrueColor"], "PCX:x.pcx"),
]


def ppm():
    rows = b"".join(bytes(c for px in row for c in px) for row in PIXELS)
    return b"P6\n%d %d\n255\n" % (len(PIXELS[0]), len(PIXELS)) + rows


def convert(folder, options, target):
    source = os.path.join(folder, "source.ppm")
    with open(source, "wb") as f:
        f.write(ppm())
    kind, name = target.split(":")
    subprocess.run(["convert", source, *options, kind + ":" + os.path.join(folder, name)], check=True)
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def bmp_32_bits():
    """PIXELS as a 32-bit BMP, translucent, bottom-up."""
    rows = b"".join(bytes(c for r, g, b in row for c in (b, g, r, 0x80)) for row in reversed(PIXELS))
    width, height = len(PIXELS[0]), len(PIXELS)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(rows), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + header + rows


def icon_dib(bmp):
    """An icon entry from a BMP file: header with doubled height, colour rows, an AND mask."""
    header_size, width, height = struct.unpack_from("<Iii", bmp, 14)
    bit_count = struct.unpack_from("<H", bmp, 28)[0]
    off_bits = struct.unpack_from("<I", bmp, 10)[0]
    dib = bytearray(bmp[14:off_bits])
    struct.pack_into("<i", dib, 8, height * 2)
    stride = (width * bit_count + 31) // 32 * 4
    dib += bmp[off_bits:off_bits + stride * height]
    mask_stride = (width + 31) // 32 * 4
    dib += (b"\x80" + bytes(mask_stride - 1)) * height  # left column transparent
    return bytes(dib)


def icon_file(kind, images):
    """An icon (kind 1) or cursor (kind 2) file of (image bytes, width, height, bits) entries."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for data, width, height, bits in images:
        out += struct.pack("<BBBBHHII", width & 255, height & 255, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(image[0] for image in images)


def pcx_mono():
    """A 1-bit PCX, version 3: 12 x 2 pixels, runs and literal bytes."""
    header = struct.pack("<BBBBHHHHHH", 0x0A, 3, 1, 1, 0, 0, 11, 1, 72, 72) + bytes(48)
    header += struct.pack("<BBHH", 0, 1, 2, 1)
    header += bytes(128 - len(header))
    return header + bytes([0xA5, 0xC2, 0xF0, 0x3F])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    with tempfile.TemporaryDirectory() as folder:
        for name, options, target in CONVERTED:
            seeds[name] = convert(folder, options, target)
        bmp24 = convert(folder, ["-scale", "16x16!"], "BMP3:x.bmp")
        bmp8 = convert(folder, ["-scale", "32x32!", "-type", "Palette"], "BMP3:x.bmp")
        png = convert(folder, ["-scale", "48x48!"], "PNG32:x.png")
    seeds["icon.ico"] = icon_file(1, [(icon_dib(bmp24), 16, 16, 24), (icon_dib(bmp8), 32, 32, 8),
                                      (png, 48, 48, 32)])
    seeds["icon-32.ico"] = icon_file(1, [(icon_dib(bmp_32_bits()), 5, 3, 32)])
    seeds["cursor.cur"] = icon_file(2, [(icon_dib(bmp24), 16, 16, 24)])
    seeds["pcx-1.pcx"] = pcx_mono()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
