#!/bin/sh
# The function-length check against a hand-made file whose long functions are known, then the
# folders whose functions are held to 60 lines.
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
tests/long_functions.sh tools src/console src/content src/keys src/reader src/shell
