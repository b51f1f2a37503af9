#!/bin/sh
# cmake --install, with no options, installs the reader stripped and its manual page.
# Usage: install_test.sh <build folder>
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
binary=$prefix/bin/quillwire
[ -x "$binary" ] || { echo "no $binary"; exit 1; }
[ -f "$prefix/share/man/man1/quillwire.1" ] || { echo "no manual page"; exit 1; }
if ! command -v readelf >/dev/null 2>&1; then
  echo "readelf (binutils) is not installed: cannot look for a symbol table"
  exit 77
fi
if readelf -S "$binary" | grep -q '\.symtab'; then
  echo "$binary keeps its symbol table: not stripped"
  exit 1
fi
echo "installed stripped: $(wc -c <"$binary") bytes"
