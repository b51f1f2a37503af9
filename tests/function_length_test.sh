#!/bin/sh
# The function-length check against a hand-made file whose long functions are known (and whose
# tables, one of them rows of calls like the key decoder's, are no functions), then every
# function of the program, the content compiler, the tests (not their fixtures), the benchmarks,
# the fuzzers and the web edition, held to 60 lines.
#
#   tests/function_length_test.sh CLANG_TIDY BUILD_DIR
set -eu
[ "$#" -eq 2 ] || { echo "usage: $0 CLANG_TIDY BUILD_DIR" >&2; exit 2; }
tidy=$1 build=$2
cd "$(dirname "$0")/.."
want='tests/fixtures/function_length/sample.cpp:212: SixtyTwoLines: 61 lines
tests/fixtures/function_length/sample.cpp:277: Member: 62 lines'
if got=$(tests/function_length.sh "$tidy" "$build" tests/fixtures/function_length/sample.cpp); then
  echo "the check passed a file with two functions over 60 lines"
  exit 1
fi
if [ "$got" != "$want" ]; then
  printf 'the check listed\n%s\ninstead of\n%s\n' "$got" "$want"
  exit 1
fi
# shellcheck disable=SC2046
tests/function_length.sh "$tidy" "$build" $(find src tools tests bench fuzz web \
  -path tests/fixtures -prune -o -type f -name '*.cpp' -print | sort)
