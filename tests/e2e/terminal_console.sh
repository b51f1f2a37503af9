#!/usr/bin/env bash
# End-to-end runs of the terminal console: tests/tools/console_demo in tmux, in an interactive
# shell as a reader would start it. The pane is read back with capture-pane; keys are sent with
# send-keys, one key per call and a short pause (one call with two keys reaches the program as
# one read: "Escape x" is ESC, then x). After every way out, the terminal settings must be exactly
# those from before (stty -g), and the shell's screen must be back.
#
#   tests/e2e/terminal_console.sh path/to/console_demo
#
# Exit status 0 when every check passed, 1 otherwise, 77 when tmux is missing.
set -u

demo=${1:?usage: terminal_console.sh path/to/console_demo}
demo=$(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")
command -v tmux >/dev/null 2>&1 || { echo "SKIP: tmux is not installed"; exit 77; }
[ -x "$demo" ] || { echo "no program at $demo"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qw-console-e2e.XXXXXX")
sessions=0
socket="$work/tmux-0"  # each server's socket lives in the work folder, removed at the end
# The server runs each pane's command with SHELL, else the user's login shell, which for an
# account that may not log in (nobody's /usr/sbin/nologin) ends every pane at once.
T() { SHELL=/bin/sh tmux -S "$socket" "$@"; }
cleanup() {
  T kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; echo "--- pane:"; screen; echo "---"; fi
}

# Each session on a server of its own, so that one ending never meets the next one starting.
fresh_server() {
  T kill-server >/dev/null 2>&1
  sessions=$((sessions + 1))
  socket="$work/tmux-$sessions"
}
# A fresh server with an interactive shell (ASAN_OPTIONS: in a sanitizer build a crash must still
# end by its signal, for its exit status to be checked) in an 80x25 (or the given size) pane.
start() {
  fresh_server
  T -f /dev/null new-session -d -s main -x "${1:-80}" -y "${2:-25}" \
    "env -i PATH='$PATH' HOME='$work' TERM=screen LC_ALL=C.UTF-8 PS1='qw\$ ' ASAN_OPTIONS=handle_segv=0:handle_sigbus=0 bash --norc --noprofile -i"
  T set-option -g status off >/dev/null
  T set-option -g remain-on-exit on >/dev/null
  await 'qw$' 5 || fail "the shell did not start"
}
# Types a command line into the shell.
run() {
  T send-keys -t main -l "$1"
  T send-keys -t main Enter
}
key() {
  T send-keys -t main "$@"
  sleep 0.15
}
screen() { T capture-pane -p -t main; }
row() { screen | sed -n "${1}p"; }
cursor() { T display-message -p -t main '#{cursor_y} #{cursor_x}'; }
# Waits until the pane shows the text (fixed string), for at most the given seconds.
await() {
  local tries=$(( ${2:-5} * 20 ))
  while [ "$tries" -gt 0 ]; do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  return 1
}
# The shell line that runs the demo between two snapshots of the terminal settings and reports
# how it ended and whether the settings came back exactly.
demo_line() {
  echo "stty -g > $work/before; ${1:-} \"$demo\" ${2:-}; echo EXIT=\$?; stty -g > $work/after;" \
       "cmp -s $work/before $work/after && echo SETTINGS=SAME || echo SETTINGS=CHANGED"
}
demo_pid() { pgrep -n -f "^$demo\$" ; }

ended_cleanly() { # expected status
  await "EXIT=$1" 5 && await "SETTINGS=SAME" 3 && ! screen | grep -qF "Console demo"
}

# ---- The picture: glyphs, colours, corners, cursor ----
start
run "clear; echo shell-before; $(demo_line)"
check "the demo draws its picture" await "KEYS:" 5  # the key log is drawn last
check "control-code glyphs and the upper half of the page" \
  bash -c "tmux -S $socket capture-pane -p -t main | grep -qF '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼'"
check "box glyphs and Greek" \
  bash -c "tmux -S $socket capture-pane -p -t main | grep -qF '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■'"
check "the last column of the first row" bash -c "[ \"\$(tmux -S $socket capture-pane -p -t main | sed -n 1p | cut -c1-200)\" != '' ] && tmux -S $socket capture-pane -p -t main | sed -n 1p | grep -q '▒\$'"
check "both ends of the last row" bash -c "tmux -S $socket capture-pane -p -t main | sed -n 25p | grep -q '^▒ *▒\$'"
colours=$(T capture-pane -p -e -t main)
check "bright yellow on blue as 93 and 44" grep -qF $'\e[93m\e[44mConsole demo' <<<"$colours"
check "dark grey as 90 and light grey as 37" grep -qF $'\e[90mAa' <<<"$colours"
check "blink as SGR 5" grep -qE $'\e\\[(5;|[0-9;]*;5m|5m)' <<<"$colours"
check "the cursor where the program left it (row 24, column 10)" [ "$(cursor)" = "23 9" ]

# ---- Keys ----
for k in F1 NPage Home End Escape x; do key "$k"; done
key Escape x          # one read: ESC, then x (no Alt keys)
key PPage
check "F1 PgDn Home End Esc x Esc+x PgUp" await "KEYS: 0+59 0+81 0+71 0+79 27 120 27 120 0+73" 3
key BSpace
key Enter
key C-Left
key F11
key IC
key DC
key F5
key F10
key Up
check "BkSp Enter Ctrl+Left F11 Ins Del F5 F10 Up" \
  await "0+73 8 13 0+115 0+133 0+82 0+83 0+63 0+68 0+72" 3
T send-keys -t main -l 'é'
sleep 0.15
check "UTF-8 input as code page 437 (é is 130)" await "0+72 130" 2
key q
check "q (ExitProgram): status 0, settings restored, the shell's screen back" ended_cleanly 0
check "the shell's own lines are back" await "shell-before" 1
run "stty -a | tr ' ' '\n' | grep -xE -- '-?(icrnl|ixon|opost|isig|icanon|echo)' | tr '\n' ' '; echo MODES"
check "stty -a shows a cooked terminal again" await "icrnl ixon opost isig icanon echo MODES" 2

# ---- Every other way out ----
# The demo alone on its command line (an interactive shell drops the rest of a line when a job
# dies of Ctrl-C), then a second line for its status and the settings.
way_out() { # what, demo key or signal, expected status
  start
  run "clear; stty -g > $work/before; \"$demo\""
  await "KEYS:" 5 || { fail "$1: the demo did not start"; return; }
  case $2 in
    SIG*) kill -s "${2#SIG}" "$(demo_pid)" ;;
    *) key "$2" ;;
  esac
  await 'qw$' 3
  run "echo EXIT=\$?; stty -g > $work/after; cmp -s $work/before $work/after && echo SETTINGS=SAME"
  check "$1: status $3, settings restored, the shell's screen back" ended_cleanly "$3"
}
way_out "return from main" r 7
way_out "Ctrl-C" C-c 130
way_out "SIGTERM" SIGTERM 143
way_out "SIGHUP" SIGHUP 129
way_out "a crash (SIGSEGV)" c 139
way_out "abort (SIGABRT)" a 134

# ---- Ctrl-Z: restore and stop; fg: raw mode again and a full redraw ----
start
run "clear; stty -g > $work/before; \"$demo\""   # alone: a stopped job ends a command list
await "KEYS:" 5
key F2
key C-z
check "Ctrl-Z stops the program with the shell's screen back" await "Stopped" 3
run "stty -g > $work/stopped; cmp -s $work/before $work/stopped && echo STOPPED-SAME"
check "while stopped, the settings are the shell's" await "STOPPED-SAME" 3
run "fg"
check "fg redraws the whole screen" await "KEYS: 0+60" 3
check "... the picture too" await "Console demo" 1
key F3
check "raw mode is back after fg (F3 reads as 0 61)" await "KEYS: 0+60 0+61" 2
key q
await 'qw$' 3
run "echo EXIT=\$?; stty -g > $work/after; cmp -s $work/before $work/after && echo SETTINGS=SAME"
check "and it still ends cleanly" ended_cleanly 0

# ---- The paced title: about 2.5 seconds, stroke by stroke; a key typed meanwhile waits ----
start
run "clear; $(demo_line)"
await "KEYS:" 5
key t
sleep 1
blocks=$(screen | grep -o '█' | wc -l)
check "one second in, the title is partly drawn ($blocks of 800 blocks)" \
  test "$blocks" -gt 50 -a "$blocks" -lt 750
key k                 # typed while the title draws: the title's key wait takes it
check "the key typed during drawing was read after it" await "TITLE" 4
title=$(screen | grep -o 'TITLE [0-9.]*' | cut -d' ' -f2)
echo "  the title took ${title:-?} s"
check "the title took 2 to 3 seconds to draw" awk -v t="${title:-0}" 'BEGIN { exit !(t >= 2.0 && t <= 3.0) }'

key q
ended_cleanly 0 || fail "the title run did not end cleanly"

# ---- Size: a small terminal shows a notice and takes no key; larger ones centre the screen ----
start 60 20
run "clear; $(demo_line)"
check "60x20: the notice asks for 80x25" await "80x25" 5
check "60x20: nothing else is drawn" bash -c "! tmux -S $socket capture-pane -p -t main | grep -qF 'Console demo'"
key x                 # unseen: must not act
T resize-window -t main -x 100 -y 30
check "100x30: the screen appears" await "Console demo" 3
check "100x30: centred (row 3 starts at column 11)" \
  bash -c "tmux -S $socket capture-pane -p -t main | sed -n 3p | grep -q '^          Console demo'"
check "100x30: the rows above are blank" bash -c "[ -z \"\$(tmux -S $socket capture-pane -p -t main | sed -n 1,2p | tr -d ' \n')\" ]"
check "100x30: the cursor is centred too (row 26, column 20)" [ "$(cursor)" = "25 19" ]
check "the key pressed while the notice showed did nothing" \
  bash -c "tmux -S $socket capture-pane -p -t main | grep -q 'KEYS: *\$'"
key y
check "keys act again once the screen shows" await "KEYS: 121" 2
T resize-window -t main -x 80 -y 25
check "back to 80x25: redrawn at the top left" \
  bash -c "sleep 0.3; tmux -S $socket capture-pane -p -t main | sed -n 1p | grep -q '^Console demo'"
key q
check "the resized run ends cleanly" ended_cleanly 0

# ---- Input and output that are no terminal ----
start
run "clear; printf 'xy\\033OPq' | \"$demo\" > $work/frames; echo PIPE=\$?"
check "keys from a pipe; q ends with status 0" await "PIPE=0" 5
run "\"$demo\" < /dev/null > /dev/null; echo EOF=\$?"
check "input that ends at once ends the program with status 0" await "EOF=0" 5
run "printf 'xy' | \"$demo\" > /dev/null; echo ENDED=\$?"
check "input that ends after some keys ends it with status 0" await "ENDED=0" 5
run "clear; $(demo_line "(sleep 1; printf 'xy'; sleep 2) |")"
check "keys from a pipe with the screen on the terminal" await "KEYS: 120 121" 5
check "... and at the end of that input, status 0 and the settings as they were" ended_cleanly 0
# The frames written to a file, shown on a terminal, are the screen.
fresh_server
T -f /dev/null new-session -d -s main -x 80 -y 25 "cat $work/frames; sleep 30"
T set-option -g status off >/dev/null
check "frames written to a file show the screen" await "Console demo" 3
check "... with the keys read from the pipe (F1 in one read)" await "KEYS: 120 121 0+59 113" 1

# ---- A hung-up terminal with SIGHUP ignored: read fails, the program ends with status 0 ----
fresh_server
T -f /dev/null new-session -d -s main -x 80 -y 25 \
  "bash -c 'trap \"\" HUP; \"$demo\"; echo \$? > $work/hangup-status'"
await "Console demo" 5
T kill-server >/dev/null 2>&1   # the pane's terminal goes away
for i in $(seq 40); do [ -s "$work/hangup-status" ] && break; sleep 0.05; done
check "after a hang-up the program ends with status 0, not spinning" \
  [ "$(cat "$work/hangup-status" 2>/dev/null)" = 0 ]

echo
if [ "$failures" -eq 0 ]; then
  echo "all terminal console checks passed"
  exit 0
fi
echo "$failures terminal console checks failed"
exit 1
