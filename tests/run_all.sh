#!/bin/sh
# Builds the reader and runs every test: once in a normal build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The web edition in a real browser, against the headless console and the terminal build.
tests/web/run.sh build
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLWIRE_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
# A short bounded fuzzing run of every fuzz target (clang and libFuzzer).
FUZZ_SECONDS=${FUZZ_SECONDS:-60} tests/fuzz_all.sh
