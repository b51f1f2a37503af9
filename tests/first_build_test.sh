#!/bin/sh
# The README's first command builds the reader alone: a configure with no options sets up no
# test (the test command turns them on), and says how to get them.
# Usage: first_build_test.sh <source folder>
set -eu
source=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
output=$(cmake -S "$source" -B "$build" 2>&1) || { echo "$output"; exit 1; }
if grep -q '^QUILLWIRE_TESTS:BOOL=ON' "$build/CMakeCache.txt" || [ -e "$build/tests" ]; then
  echo "a configure with no options builds the tests"
  exit 1
fi
echo "$output" | grep -q 'tests/run_all.sh builds and runs them' ||
  { echo "the configure does not say how to get the tests:"; echo "$output"; exit 1; }
echo "a plain configure builds the reader alone"
