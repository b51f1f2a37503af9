#!/bin/sh
# Makes web/font/qw-mono.woff2: DejaVu Sans Mono cut down to the 256 glyphs of code page 437, as
# the console's glyph table (src/console/cp437.cpp) lists them, and checks that none is missing.
# Needs Debian's fonts-dejavu-core and fonttools (with python3-brotli); run it after changing the
# table. The font's licence is web/font/LICENSE.
set -eu
cd "$(dirname "$0")/.."
source_font=${DEJAVU_MONO:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
characters=$(sed -n '/kCp437ToUnicode = {/,/^};/p' src/console/cp437.cpp |
  grep -o '0x[0-9A-Fa-f]\{4\}' | sed 's/^0x/U+/' | sort -u | paste -sd, -)
pyftsubset "$source_font" --unicodes="$characters" --flavor=woff2 --no-hinting \
  --desubroutinize --layout-features='' --name-IDs='*' --output-file=web/font/qw-mono.woff2
/usr/bin/python3 - web/font/qw-mono.woff2 "$characters" <<'PY'
import sys
from fontTools.ttLib import TTFont
cmap = TTFont(sys.argv[1]).getBestCmap()
missing = [c for c in sys.argv[2].split(",") if int(c[2:], 16) not in cmap]
if missing:
    sys.exit("glyphs missing from the font: " + " ".join(missing))
print(f"{sys.argv[1]}: {len(cmap)} characters, none missing")
PY
