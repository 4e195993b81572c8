#!/bin/sh
# Draws default_icon.ico, the installer's own icon (a box with an arrow into it), at 16 and 32
# pixels. Each image is stored as a PNG, which Windows reads in icons since Vista: a third of
# the size of the same images as bitmaps. Needs ImageMagick and Python; the .ico is checked in,
# so builds do not run this.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none \
  -fill '#1f6fd1' -draw 'roundrectangle 16,96 240,240 24,24' \
  -fill '#5aa0f0' -draw 'polygon 16,120 128,64 240,120 128,176' \
  -fill '#f08c00' -stroke '#8a4b00' -strokewidth 6 -draw 'polygon 104,8 152,8 152,96 192,96 128,168 64,96 104,96' \
  "$work/icon.png"
for size in 16 32; do
  convert "$work/icon.png" -resize ${size}x${size} -strip -define png:compression-level=9 \
    -define png:exclude-chunks=all "PNG32:$work/icon$size.png"
done
python3 - "$work/icon16.png" "$work/icon32.png" default_icon.ico <<'PY'
import struct, sys
*images, out = sys.argv[1:]
data = [open(path, "rb").read() for path in images]
directory = struct.pack("<HHH", 0, 1, len(data))
offset = len(directory) + 16 * len(data)
for image in data:
    width, height = struct.unpack(">II", image[16:24])  # from the IHDR chunk
    directory += struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
open(out, "wb").write(directory + b"".join(data))
PY
