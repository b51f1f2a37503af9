#!/usr/bin/env bash
# A real emulator: xterm (or mlterm) under a virtual X display (Xvfb) runs the reader as it
# starts a program, with its own default TERM and no COLORTERM. A screenshot of Page One must
# hold the VGA red and cyan of the title bar (each channel within 10 of #AA0000 and #00AAAA), not
# the emulator's own palette (#CD0000, #00CDCD in both). Both say "xterm" in TERM, whose entry
# has 8 colours; each has 256 and says who it is in a variable of its own.
#
#   tests/e2e/xterm_colours.sh path/to/quillwire [xterm|mlterm]
#
# Exit status 0 when the colours are there, 1 when not, 77 when Xvfb, the emulator or
# ImageMagick's import is missing (the test command installs them: xvfb, xterm, mlterm,
# imagemagick).
set -u
reader=${1:?usage: xterm_colours.sh path/to/quillwire [xterm|mlterm]}
emulator=${2:-xterm}
reader=$(cd "$(dirname "$reader")" && pwd)/$(basename "$reader")
. "$(dirname "$0")/x_display.sh"
x_display_start xterm "$emulator"

# As a user starts it from a desktop: no COLORTERM, TERM as the emulator sets it.
start="echo \"\$TERM\" > '$work/term'; exec '$reader' /0"
case $emulator in
xterm)
  env -u COLORTERM -u TERM LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -fa Monospace -fs 10 \
    -e sh -c "$start" &
  ;;
mlterm)
  env -u COLORTERM -u TERM -u MLTERM LC_ALL=C.UTF-8 HOME="$work" mlterm -g 80x25+0+0 \
    -e sh -c "$start" &
  ;;
*)
  echo "no such emulator here: $emulator"
  exit 2
  ;;
esac
xterm_pid=$!

await_page_one
echo "$emulator's TERM: $(cat "$work/term" 2>/dev/null)"
echo "pixels of VGA red: $red, of VGA cyan: $cyan"
echo "pixels of $emulator's own red (#CD0000): $(near 205 0 0 <<<"$histogram"), cyan (#00CDCD): $(near 0 205 205 <<<"$histogram")"
if [ "$red" -gt 1000 ] && [ "$cyan" -gt 1000 ]; then
  echo "ok: Page One's title bar in the VGA red and cyan"
  exit 0
fi
cp "$work/shot.png" "${TMPDIR:-/tmp}/qw-$emulator-failed.png" 2>/dev/null &&
  echo "screenshot kept in ${TMPDIR:-/tmp}/qw-$emulator-failed.png"
echo "FAIL: no VGA red and cyan on the screen"
exit 1
