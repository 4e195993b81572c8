#!/usr/bin/env bash
# Draws the example's icon (16, 32 and 48 pixels) and its 94 × 300 cover picture with
# ImageMagick. The results are checked in; run this again only to change them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Icon: a rounded teal tile with the character 示.
convert -size 256x256 xc:none -fill '#0f766e' -draw 'roundrectangle 8,8 247,247 48,48' \
  -font "$font" -pointsize 170 -fill white -gravity center -annotate +0+6 '示' "$work/icon.png"
for size in 16 32 48; do
  convert "$work/icon.png" -resize ${size}x${size} "$work/icon-$size.png"
done
convert "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" "$here/art/icon.ico"

# Cover: a vertical gradient with the software's name written top to bottom.
convert -size 94x300 gradient:'#134e4a'-'#5eead4' \
  -font "$font" -pointsize 30 -fill white -gravity north -annotate +0+36 '示\n例\n程\n序' \
  -pointsize 11 -fill '#e6fffa' -gravity south -annotate +0+14 'gbsetup' \
  -type TrueColor BMP3:"$here/art/cover.bmp"
