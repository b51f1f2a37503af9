#!/bin/sh
# Every C++ source file laid out as .clang-format says (fixtures under tests/fixtures are data,
# left as written). Names each file that is not, with clang-format's own account of where.
# Usage: format_check.sh [clang-format]
set -eu
cd "$(dirname "$0")/.."
format=${1:-clang-format}
files=$(find src tools tests bench fuzz web -path tests/fixtures -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print 2>/dev/null | sort)
[ -n "$files" ] || { echo "no sources found"; exit 1; }
# shellcheck disable=SC2086
if ! "$format" --dry-run -Werror $files; then
  echo "not formatted: run $format -i on the files named above"
  exit 1
fi
echo "$(echo "$files" | wc -l) files formatted"
