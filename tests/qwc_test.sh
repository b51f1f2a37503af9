#!/bin/sh
# qwc itself, run as the build runs it, on scratch copies of the issue's catalogue (a draft build
# makes up every file the catalogue names and the copy leaves out):
# - the page layout switch: a layout fault is a warning naming file, page and rule, and the
#   issue compiles; with --layout-errors it is an error and nothing is written.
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

[ "$failures" -eq 0 ] || exit 1
echo "qwc: all cases passed"
