#!/bin/bash
# qwc itself, run as the build runs it, on scratch copies of the issue's catalogue (a draft build
# makes up every file the catalogue names and the copy leaves out):
# - the page layout switch: a layout fault is a warning naming file, page and rule, and the
#   issue compiles; with --layout-errors it is an error and nothing is written;
# - what is no source file: a link loop, a FIFO, a device, 15 MB of artwork, 1 MB of garbage
#   artwork. Each ends within seconds with status 1, in bounded memory, with a line naming the
#   file and why; the garbage shows at most 50 errors and a count of the rest.
# usage: tests/qwc_test.sh <qwc>
set -eu
qwc=$1
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A copy of the issue's index files only.
catalogue() {
  rm -rf "$scratch/issue" "$scratch/out"
  (cd "$source_dir/issue" && find . -name index.txt) | while read -r index; do
    mkdir -p "$scratch/issue/$(dirname "$index")"
    cp "$source_dir/issue/$index" "$scratch/issue/$index"
  done
}

# --- The page layout switch: E article B (4 pages) with its last page blank.
catalogue
printf 'One.\n\f\nTwo.\n\f\nThree.\n\f\n\n' >"$scratch/issue/e/b.txt"
if ! "$qwc" --draft "$scratch/issue" "$scratch/out" 2>"$scratch/err"; then
  fail "a layout fault stopped the build without --layout-errors: $(cat "$scratch/err")"
fi
grep -q 'e/b.txt:7: warning: E article B page 4: the page is blank.*\[blank-page\]' "$scratch/err" ||
  fail "no warning naming e/b.txt, page 4 and blank-page: $(cat "$scratch/err")"
rm -rf "$scratch/out"
if "$qwc" --draft --layout-errors "$scratch/issue" "$scratch/out" 2>"$scratch/err"; then
  fail "--layout-errors let the layout fault through"
fi
grep -q 'e/b.txt:7: error: E article B page 4: the page is blank.*\[blank-page\]' "$scratch/err" ||
  fail "no error naming e/b.txt, page 4 and blank-page: $(cat "$scratch/err")"
[ ! -e "$scratch/out/content/qwc.stamp" ] || fail "--layout-errors wrote the output all the same"

# --- What is no source file. Each run is held to 20 seconds and, unless qwc carries
# AddressSanitizer (whose shadow memory needs terabytes of address space), 512 MB of memory.
limit_memory=true
if grep -q __asan_init "$qwc" 2>/dev/null; then limit_memory=false; fi
refused() {  # <what> <pattern of the line naming the file>
  rm -rf "$scratch/out"
  status=0
  (
    if $limit_memory; then ulimit -v 524288; fi
    exec timeout 20 "$qwc" --draft "$scratch/issue" "$scratch/out"
  ) >"$scratch/out.txt" 2>"$scratch/err" || status=$?
  if [ "$status" -ne 1 ]; then
    fail "$1: status $status, not 1 (124 is the timeout): $(head -c 500 "$scratch/err")"
  elif ! grep -q "$2" "$scratch/err"; then
    fail "$1: no line \"$2\" in: $(head -c 500 "$scratch/err")"
  fi
}
catalogue
ln -s a.txt "$scratch/issue/e/a.txt"
refused "an article that links to itself" \
  "e/a.txt: error: E article A: the file is a symbolic link that loops"
catalogue
ln -s two "$scratch/issue/v/one"
ln -s one "$scratch/issue/v/two"
refused "two links in a loop that no index names" \
  "v/one: error: the catalogue: the file is a symbolic link that loops"
catalogue
mkfifo "$scratch/issue/e/a.txt"
refused "an article that is a FIFO" \
  "e/a.txt: error: E article A: the file is a FIFO, not a regular file"
catalogue
mkfifo "$scratch/issue/e/index.txt.new" && mv "$scratch/issue/e/index.txt.new" "$scratch/issue/e/index.txt"
refused "an index that is a FIFO" "e/index.txt: error: .*the file is a FIFO, not a regular file"
catalogue
ln -s /dev/zero "$scratch/issue/e/b.txt"
refused "an article that is /dev/zero" \
  "e/b.txt: error: E article B: the file is a character device, not a regular file"
catalogue
head -c 15000000 /dev/zero | tr '\0' 'x' >"$scratch/issue/b/a.art"
refused "15 MB of artwork" \
  "b/a.art: error: B advert a: the file is 15000000 bytes; a source file holds at most 1048576"
catalogue
# A megabyte of lines that are each a mistake: an unknown header field, eighteen thousand times.
awk 'BEGIN { for (i = 0; i < 18000; ++i) printf "field%d: %040d\n", i, 0 }' >"$scratch/issue/b/a.art"
refused "a megabyte of bad artwork" "qwc: [0-9]* more errors not shown"
shown=$(grep -c ': error: ' "$scratch/err" || true)
[ "$shown" -le 50 ] || fail "a megabyte of bad artwork: $shown errors shown, more than 50"

[ "$failures" -eq 0 ] || exit 1
echo "qwc: all cases passed"
