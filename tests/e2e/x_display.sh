# Sourced by the tests that run the reader in a real X terminal emulator: a virtual display of
# their own (Xvfb), a scratch folder removed on exit, and the screenshot's colours.
#
#   x_display_start NAME TOOL...   skips (exit 77) when a tool, ImageMagick or Xvfb is missing;
#                                  sets $work and $magick_dir, exports DISPLAY
#   colours                        the screen's histogram, "count r g b" a colour
#   near R G B < histogram         pixels within 10 of the colour in every channel
#   await_page_one                 waits up to 10 s for Page One's title bar: sets $red and $cyan
#                                  to its pixels of VGA red (#AA0000) and cyan (#00AAAA), and
#                                  $histogram to the last screenshot's colours
# A test sets $xterm_pid to the emulator it starts; it is ended on exit with the display.

xvfb=""
xterm_pid=""

x_display_cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}

x_display_start() { # name tool...
  local name=$1 tool
  shift
  for tool in Xvfb "$@" import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  # ImageMagick's own import and convert, side by side (not a stand-in elsewhere on the PATH).
  magick_dir=$(dirname "$(command -v import)")
  for tool in import convert; do
    "$magick_dir/$tool" -version 2>/dev/null | grep -q ImageMagick ||
      { echo "SKIP: no ImageMagick $tool in $magick_dir"; exit 77; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/qw-$name.XXXXXX")
  trap x_display_cleanup EXIT
  # A display of our own: Xvfb picks a free number and writes it to the descriptor given.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

colours() {
  "$magick_dir/import" -window root "$work/shot.png" 2>/dev/null || return 1
  "$magick_dir/convert" "$work/shot.png" -format %c histogram:info:- 2>/dev/null |
    sed -nE 's/^ *([0-9]+): \( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p'
}

near() { # r g b
  awk -v r="$1" -v g="$2" -v b="$3" 'function d(x, y) { return x > y ? x - y : y - x }
    d($2, r) <= 10 && d($3, g) <= 10 && d($4, b) <= 10 { n += $1 } END { print n + 0 }'
}

await_page_one() {
  red=0 cyan=0 histogram=""
  for _ in $(seq 40); do
    sleep 0.25
    histogram=$(colours) || continue
    red=$(near 170 0 0 <<<"$histogram")
    cyan=$(near 0 170 170 <<<"$histogram")
    [ "$red" -gt 1000 ] && [ "$cyan" -gt 1000 ] && break
  done
}
