#!/usr/bin/env bash
# xterm opens at 80x24, a row short of the screen. With allowWindowOps on (so that a program may
# resize its window), the reader asks it for 80x25: the window grows, Page One shows whole (the
# VGA red and cyan of its title bar on a screenshot), and once the reader has ended (SIGTERM, as
# any way out) the terminal is 80x24 again. With xterm's default, which refuses the request,
# the terminal stays 80x24 and the size notice says how to get the room (read from xterm's log
# of what it was sent).
#
#   tests/e2e/xterm_resize.sh path/to/quillwire
#
# Exit status 0 when both hold, 1 when not, 77 when Xvfb, xterm or ImageMagick is missing (the
# test command installs them: xvfb, xterm, imagemagick).
set -u
reader=${1:?usage: xterm_resize.sh path/to/quillwire}
reader=$(cd "$(dirname "$reader")" && pwd)/$(basename "$reader")
. "$(dirname "$0")/x_display.sh"
x_display_start resize xterm

# Runs the reader in an xterm of 80x24 (with the resources given); the shell in it writes the
# terminal's size before and after to $work/$name.before and .after. The window shrinks back a
# moment after the reader asked for it on its way out, so the size after is read once it is
# 80x24 again, or after two seconds.
start() { # name xterm-options...
  local name=$1
  shift
  rm -f "$work/$name".*
  env -u COLORTERM -u TERM LC_ALL=C.UTF-8 xterm "$@" -geometry 80x24+0+0 -fa Monospace -fs 10 \
    -l -lf "$work/$name.log" -e sh -c "stty size > '$work/$name.before'; '$reader' /0;
      for i in \$(seq 40); do [ \"\$(stty size)\" = '24 80' ] && break; sleep 0.05; done;
      stty size > '$work/$name.after'; sleep 30" &
  xterm_pid=$!
  for _ in $(seq 100); do
    shell=$(pgrep -P "$xterm_pid" | head -n1)
    [ -n "$shell" ] && program=$(pgrep -P "$shell" | head -n1) && [ -n "$program" ] && return 0
    sleep 0.05
  done
  echo "FAIL: no reader in the xterm"
  return 1
}
# Ends the reader with SIGTERM and waits for the shell's size after it.
finish() { # name
  kill -TERM "$program" 2>/dev/null
  for _ in $(seq 100); do [ -s "$work/$1.after" ] && break; sleep 0.05; done
  kill "$xterm_pid" 2>/dev/null
  wait "$xterm_pid" 2>/dev/null
  xterm_pid=""
}

failed=0
# Where xterm lets a program resize it: it grows, Page One shows, and it shrinks back at exit.
start allowed -xrm 'XTerm*allowWindowOps: true' || exit 1
await_page_one
during=$(stty -F "/proc/$program/fd/0" size 2>/dev/null)
finish allowed
echo "allowWindowOps: before $(cat "$work/allowed.before"), while reading $during," \
  "after $(cat "$work/allowed.after" 2>/dev/null); Page One's red $red, cyan $cyan pixels"
[ "$(cat "$work/allowed.before")" = "24 80" ] || { echo "FAIL: xterm did not open at 80x24"; failed=1; }
[ "$during" = "25 80" ] || { echo "FAIL: the terminal did not grow to 80x25"; failed=1; }
if [ "$red" -le 1000 ] || [ "$cyan" -le 1000 ]; then
  cp "$work/shot.png" "${TMPDIR:-/tmp}/qw-resize-failed.png" 2>/dev/null
  echo "FAIL: no Page One on the grown terminal (${TMPDIR:-/tmp}/qw-resize-failed.png)"
  failed=1
fi
[ "$(cat "$work/allowed.after" 2>/dev/null)" = "24 80" ] ||
  { echo "FAIL: the terminal was not given its 80x24 back"; failed=1; }

# xterm's default refuses: the notice says how to get the room, and the size stays.
start refused || exit 1
for _ in $(seq 40); do
  grep -q "resize-pane -y 25" "$work/refused.log" 2>/dev/null && break
  sleep 0.1
done
finish refused
echo "default xterm: before $(cat "$work/refused.before"), after $(cat "$work/refused.after" 2>/dev/null)"
grep -q "Make the window larger" "$work/refused.log" ||
  { echo "FAIL: no notice of how to get the room"; failed=1; }
[ "$(cat "$work/refused.after" 2>/dev/null)" = "24 80" ] || { echo "FAIL: size changed"; failed=1; }
[ "$failed" = 0 ] && echo "ok: 80x24 grows to 80x25 where xterm allows it and is given back"
exit "$failed"
