#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its seed
# corpus, all at once. FUZZ_SECONDS (default 60) sets how long; longer runs find more.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzzing needs clang: apt-get install -y clang libclang-rt-14-dev" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLWIRE_FUZZ=ON -DQUILLWIRE_TESTS=OFF -DQUILLWIRE_ALL_TESTS=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
pids=""
for fuzzer in build-fuzz/fuzz/fuzz_*; do
  name=${fuzzer##*/fuzz_}
  work=$PWD/build-fuzz/corpus-$name
  mkdir -p "$work"
  cp fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  "$PWD/$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 "$work" \
    >"build-fuzz/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
status=0
for entry in $pids; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs' "build-fuzz/$name.log" | tail -1)"
  else
    echo "fuzz $name: FAILED"; tail -40 "build-fuzz/$name.log"; status=1
  fi
done
rm -rf /tmp/qw-fuzz-page-* /tmp/qw-fuzz-program-*
exit $status
