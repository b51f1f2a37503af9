#!/bin/sh
# Instructions per byte of the console's bytes, counted by callgrind: the program's own path
# (WriteScreen through the console) beside libvterm on the same Screens. Unlike a rate in MiB/s
# the count does not move with the machine's load.
#   bench/path_instructions.sh BUILD_DIR [PASSES]
set -eu
build=${1:?usage: path_instructions.sh BUILD_DIR [PASSES]}
passes=${2:-20}
tool=$build/bench/path_instructions
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in program libvterm; do
  bytes=$(valgrind --tool=callgrind --callgrind-out-file="$out/$side" \
    --toggle-collect='*RunPasses*' "$tool" "$side" "$passes" 2>/dev/null)
  ir=$(sed -n 's/^summary: *//p' "$out/$side")
  echo "$side $ir $bytes" >> "$out/figures"
done
awk -v passes="$passes" '
  { ir[$1] = $2; bytes = $3 }
  END {
    p = ir["program"] / (bytes * passes); v = ir["libvterm"] / (bytes * passes)
    printf "program path: %.2f instructions per byte\n", p
    printf "libvterm:     %.2f instructions per byte\n", v
    printf "ratio:        %.1f\n", v / p
  }' "$out/figures"
