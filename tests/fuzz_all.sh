#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its seed
# corpus, all at once. FUZZ_SECONDS (default 60) sets how long; longer runs find more. For each
# target it prints the coverage (edges) after loading the corpus and at the end of the run.
# Whatever the targets write goes to a temporary folder of this run's own, removed at the end.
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
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qw-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
pids=""
for fuzzer in build-fuzz/fuzz/fuzz_*; do
  name=${fuzzer##*/fuzz_}
  work=$PWD/build-fuzz/corpus-$name
  mkdir -p "$work" "$scratch/$name"
  cp fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  # Each target runs in a folder of its own (the program target saves files there); so the
  # corpus and any crash found are given as absolute paths, kept in build-fuzz/.
  (cd "$scratch/$name" && TMPDIR="$scratch/$name" "$OLDPWD/$fuzzer" -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$OLDPWD/build-fuzz/$name-" "$work") \
    >"build-fuzz/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
status=0
for entry in $pids; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    inited=$(grep -o 'INITED cov: [0-9]*' "build-fuzz/$name.log" | head -1 | grep -o '[0-9]*$')
    done_cov=$(grep -o 'DONE   cov: [0-9]*' "build-fuzz/$name.log" | tail -1 | grep -o '[0-9]*$')
    runs=$(grep -o 'Done [0-9]* runs' "build-fuzz/$name.log" | tail -1)
    echo "fuzz $name: $runs; edges ${inited:-?} after the corpus, ${done_cov:-?} at the end"
  else
    echo "fuzz $name: FAILED"; tail -40 "build-fuzz/$name.log"; status=1
  fi
done
exit $status
