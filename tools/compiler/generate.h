// The C++ sources of a compiled issue: content/units.h, content/issue_index.h, one .cpp per unit
// and content/issue_index.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "compiler/issue.h"

namespace qwc {

inline constexpr const char* kGeneratedNotice =
    "// generated from issue/ by tools/qwc; do not edit\n";

// A string literal of the bytes, in pieces of at most `width` source characters, each piece
// on its own line after `indent`, a line feed also ending a piece.
std::string CppStringLiteral(std::string_view bytes, const std::string& indent,
                             std::size_t width = 96);

struct GeneratedFile {
  std::string path;  // relative to the output folder: "content/units.h"
  std::string text;
};

std::vector<GeneratedFile> GenerateSources(const CompiledIssue& issue, bool draft);

}  // namespace qwc
