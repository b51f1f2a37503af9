#!/bin/sh
# Lists the functions longer than 60 lines (LIMIT says otherwise) in the given C++ files, one
# "file:line: name: N lines" each, and fails when there is one. clang-tidy's
# readability-function-size reads each file as the compiler does, so a constant table, which is
# no function, is never counted, however many braces and parentheses its rows hold; a lambda
# counts as part of the function it is in. A function's lines run from its body's opening brace
# to its closing brace.
#
# Each file is read with its command from the compile database in BUILD_DIR (CMake writes
# compile_commands.json there); a file the build does not compile here (the benchmarks and
# fuzzers of a build without them, the web edition's, a hand-made fixture) with the project's
# include folders. The headers of the project that the files include are checked too, once.
# The files are read JOBS at a time.
#
#   tests/function_length.sh CLANG_TIDY BUILD_DIR FILE...
set -eu
[ "$#" -ge 3 ] || { echo "usage: $0 CLANG_TIDY BUILD_DIR FILE..." >&2; exit 2; }
tidy=$1 build=$(cd "$2" && pwd)
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
limit=${LIMIT:-60}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# clang-tidy counts from the line of the opening brace to the line of the closing one, less one.
config="{Checks: '-*,readability-function-size', CheckOptions: [{key: readability-function-size.LineThreshold, value: $((limit - 1))}]}"
# Headers are reported from the project's own folders only: not the build's generated tables.
escaped=$(printf '%s' "$root" | sed 's/[].[^$*+?(){}|\\]/\\&/g')
headers="^$escaped/(src|tools|tests|bench|fuzz|web)/"
emscripten=/usr/share/emscripten
fallback="-std=c++20 -I$root/src -I$root/tools -I$root/tests -I$root -I$build/src/content/generated
  -DQW_SOURCE_DIR=\"$root\" -DQW_BINARY_DIR=\"$build\"
  -idirafter $emscripten/system/include -idirafter $emscripten/cache/sysroot/include/emscripten"
known=$(mktemp)
out=$(mktemp)
trap 'rm -f "$known" "$out"' EXIT
[ -f "$build/compile_commands.json" ] &&
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u >"$known"
for file in "$@"; do
  case $file in /*) ;; *) file=$PWD/$file ;; esac
  if grep -qxF "$file" "$known"; then echo "db $file"; else echo "own $file"; fi
done | xargs -P "$jobs" -L 1 sh -c '
  if [ "$5" = db ]; then
    exec "$0" --quiet -p "$1" --config="$2" --header-filter="$3" "$6" 2>/dev/null
  fi
  # shellcheck disable=SC2086
  exec "$0" --quiet --config="$2" --header-filter="$3" "$6" -- $4 2>/dev/null
' "$tidy" "$build" "$config" "$headers" "$fallback" >"$out" || true
# clang-tidy writes "FILE:LINE:COLUMN: warning: function 'NAME' exceeds ..." and then
# "FILE:LINE:COLUMN: note: N lines including whitespace and comments (threshold T)".
awk '
  / error: / { print "cannot read: " $0; failed = 1 }
  /warning: function .* exceeds recommended size/ {
    split($0, at, ":"); where = at[1] ":" at[2]
    name = $0; sub(/^[^\x27]*\x27/, "", name); sub(/\x27.*/, "", name)
  }
  / note: [0-9]+ lines including whitespace/ && where != "" {
    n = $0; sub(/.* note: /, "", n); sub(/ .*/, "", n)
    print where ": " name ": " n + 1 " lines"; where = ""
  }
  END { exit failed }
' "$out" | sed "s|^$root/||" | sort -u -t: -k1,1 -k2,2n >"$out.list" || { cat "$out.list"; rm -f "$out.list"; exit 1; }
cat "$out.list"
if [ -s "$out.list" ]; then rm -f "$out.list"; exit 1; fi
rm -f "$out.list"
