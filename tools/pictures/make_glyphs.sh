#!/bin/sh
# Makes tools/pictures/glyphs.inc: the glyphs of code page 437 that the pictures draw from the
# font (every byte but the shades, lines and blocks of 0xB0 to 0xDF, which are drawn as shapes),
# as DejaVu Sans Mono shows them at 15 pixels in a cell of 9x18, each pixel's ink from 0 (none)
# to 15 (full).
# The web page shows the same font; its licence is web/font/LICENSE. Needs Debian's
# fonts-dejavu-core and python3-pil; run it after changing the glyph table
# (src/console/cp437.cpp). The tests make it again and compare (tests/glyphs_test.sh).
#
#   tools/pictures/make_glyphs.sh [FILE]    (default: tools/pictures/glyphs.inc)
set -eu
cd "$(dirname "$0")/../.."
out=${1:-tools/pictures/glyphs.inc}
source_font=${DEJAVU_MONO:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
characters=$(sed -n '/kCp437ToUnicode = {/,/^};/p' src/console/cp437.cpp |
  grep -o '0x[0-9A-Fa-f]\{4\}' | paste -sd, -)
/usr/bin/python3 - "$source_font" "$characters" >"$out" <<'PY'
import sys
from PIL import Image, ImageDraw, ImageFont
font = ImageFont.truetype(sys.argv[1], 15)
codes = [int(c, 16) for c in sys.argv[2].split(",")]
assert len(codes) == 256, "the glyph table has 256 entries"
print("// Made by tools/pictures/make_glyphs.sh from DejaVu Sans Mono (web/font/LICENSE); do not edit.")
print("// Each code page 437 byte's glyph in its 9x18 cell, a row a string: '.' is no ink, 1 to f")
print("// the pixel's ink from 1/15 to full. Bytes 0xB0 to 0xDF are drawn as shapes and have no rows.")
for byte, code in enumerate(codes):
    if 0xB0 <= byte <= 0xDF:
        print(f"{{}},  // {byte:02X}")
        continue
    if font.getmask(chr(code)).size == (0, 0) and code not in (0x20, 0xA0):
        sys.exit(f"the font has no glyph for U+{code:04X}")
    cell = Image.new("L", (9, 18), 0)
    ImageDraw.Draw(cell).text((4.5, 13), chr(code), fill=255, font=font, anchor="ms")
    rows = []
    for y in range(18):
        levels = [round(cell.getpixel((x, y)) * 15 / 255) for x in range(9)]
        rows.append('"' + "".join("." if v == 0 else "%x" % v for v in levels) + '"')
    print(f"{{{', '.join(rows)}}},  // {byte:02X} U+{code:04X}")
PY
echo "$out: 256 glyphs"
