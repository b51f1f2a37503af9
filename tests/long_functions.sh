#!/bin/sh
# Lists the functions longer than a limit (60 lines unless LIMIT says otherwise) in the C++ files
# under the given folders or files, one "file:line: name: N lines" each, and fails when there is
# one. A function is counted from the first line of its head to its closing brace; lambdas count
# as part of the function they are in. Constant tables ("... = {") are not functions.
#
#   tests/long_functions.sh tools src/reader        # what is too long there
#   LIMIT=40 tests/long_functions.sh src            # the longest, for a look
set -eu
limit=${LIMIT:-60}
[ "$#" -gt 0 ] || { echo "usage: $0 <folder or file>..." >&2; exit 2; }
files=$(find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ -n "$files" ] || { echo "no C++ files under $*" >&2; exit 2; }
# shellcheck disable=SC2086
awk -v limit="$limit" '
  FNR == 1 { depth = 0; inFunction = 0; head = ""; headLine = 0; inComment = 0 }
  {
    line = $0
    # Comments and literals hold braces that are not code.
    if (inComment) {
      if (index(line, "*/") == 0) next
      line = substr(line, index(line, "*/") + 2)
      inComment = 0
    }
    gsub(/\\\\/, "", line)
    gsub(/\\"/, "", line)
    gsub(/"[^"]*"/, "\"\"", line)
    gsub(/\x27[^\x27]*\x27/, "\x27\x27", line)
    sub(/\/\/.*/, "", line)
    gsub(/\/\*([^*]|\*[^\/])*\*\//, "", line)
    if (index(line, "/*") > 0) { line = substr(line, 1, index(line, "/*") - 1); inComment = 1 }
    if (line ~ /^[ \t]*#/) next
    for (i = 1; i <= length(line); ++i) {
      c = substr(line, i, 1)
      if (c == "{") {
        if (!inFunction && IsFunctionHead(head)) {
          inFunction = 1; functionDepth = depth; start = headLine; name = NameOf(head)
        }
        ++depth; head = ""; headLine = 0
      } else if (c == "}") {
        --depth; head = ""; headLine = 0
        if (inFunction && depth == functionDepth) {
          inFunction = 0
          lines = FNR - start + 1
          if (lines > limit) { printf "%s:%d: %s: %d lines\n", FILENAME, start, name, lines; ++found }
        }
      } else if (c == ";") {
        head = ""; headLine = 0
      } else if (c !~ /[ \t]/ || head != "") {
        if (headLine == 0) headLine = FNR
        head = head c
      }
    }
    if (head != "") head = head " "
  }
  function IsFunctionHead(h) {
    if (h !~ /\(/ || h !~ /\)/) return 0
    if (h ~ /^(if|for|while|switch|else|do|try|catch|return)[ (]/ || h ~ /^(else|do|try)$/) return 0
    if (h ~ /^(namespace|struct|class|enum|union|extern)[ ]/) return 0
    if (h ~ /\]\(/ || h ~ /\] *\{?$/) return 0     # a lambda
    sub(/operator[^(]*\(/, "operator(", h)
    if (h ~ /=[^=]*\(/ || h ~ /= *$/ || h ~ /=[^=(]*$/) return 0  # an initialised variable: a table
    return 1
  }
  function NameOf(h) {
    sub(/\(.*/, "", h)
    n = split(h, parts, /[ *&]+/)
    return parts[n]
  }
  END { exit found > 0 ? 1 : 0 }
' $files
