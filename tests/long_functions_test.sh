#!/bin/sh
# The function-length check against a hand-made file whose long functions are known, then the
# folders whose functions are held to 60 lines: the program's, the content compiler's, and the
# tests', benchmarks' and fuzzers'.
set -eu
cd "$(dirname "$0")/.."
want='tests/fixtures/long_functions/sample.cpp:141: SixtyTwoLines: 62 lines
tests/fixtures/long_functions/sample.cpp:206: Member: 62 lines'
if got=$(tests/long_functions.sh tests/fixtures/long_functions); then
  echo "the check passed a file with two functions over 60 lines"
  exit 1
fi
if [ "$got" != "$want" ]; then
  printf 'the check listed\n%s\ninstead of\n%s\n' "$got" "$want"
  exit 1
fi
# The tests are held to it too, all but the hand-made files under tests/fixtures.
test_sources=$(find tests -path tests/fixtures -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
  -print | sort)
# shellcheck disable=SC2086
tests/long_functions.sh tools src/console src/terminal src/web src/headless src/content src/keys src/reader src/shell bench fuzz web \
  $test_sources
