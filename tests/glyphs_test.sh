#!/bin/sh
# The pictures' glyphs (tools/pictures/glyphs.inc) are DejaVu Sans Mono as this machine's copy
# of the font draws them for the glyph table as it is now: made again, the same to the byte. A
# change to the code page 437 table without tools/pictures/make_glyphs.sh run after it fails
# here. Exit 77 (skipped) without the font or python3-pil.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
font=${DEJAVU_MONO:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
[ -r "$font" ] || { echo "SKIP: no $font (fonts-dejavu-core)"; exit 77; }
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "SKIP: no python3-pil"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/tools/pictures/make_glyphs.sh" "$work/glyphs.inc" >/dev/null
if ! cmp -s "$work/glyphs.inc" "$root/tools/pictures/glyphs.inc"; then
  diff "$root/tools/pictures/glyphs.inc" "$work/glyphs.inc" | head -5
  echo "tools/pictures/glyphs.inc is not the font as the glyph table asks for it now" \
    "(run tools/pictures/make_glyphs.sh)"
  exit 1
fi
echo "tools/pictures/glyphs.inc: made again, the same"
