#!/bin/sh
# Installs the test packages this machine lacks (tests/packages), builds the reader and runs
# every test: once in a normal build, once under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short bounded fuzzing run. JOBS sets the build's and the tests' parallelism. The tests
# are built only when configured so (QUILLWIRE_TESTS), as here: a plain configure builds the
# reader alone.
set -eu
cd "$(dirname "$0")/.."
tests/install_packages.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLWIRE_TESTS=ON -DQUILLWIRE_ALL_TESTS=ON -DQUILLWIRE_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The web edition in a real browser, against the headless console and the terminal build.
QUILLWIRE_ALL_TESTS=ON tests/web/run.sh build
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLWIRE_SANITIZE=ON -DQUILLWIRE_TESTS=ON \
  -DQUILLWIRE_ALL_TESTS=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
# A short bounded fuzzing run of every fuzz target (clang and libFuzzer), under a TMPDIR whose
# path is longer than a name the save dialog takes, so that no harness depends on a short one.
fuzz_tmp=$(mktemp -d "${TMPDIR:-/tmp}/qw-fuzz-in-a-folder-whose-name-is-longer-than-a-save-name-XXXXXX")
trap 'rm -rf "$fuzz_tmp"' EXIT
TMPDIR=$fuzz_tmp FUZZ_SECONDS=${FUZZ_SECONDS:-60} tests/fuzz_all.sh
