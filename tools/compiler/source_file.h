// Reading one source file of the issue, whatever is found at its name: the compiler takes only
// regular files of a sane size, and refuses anything else with a one-line reason, without
// hanging on a FIFO or reading a device without end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace qwc {

// No source file of the issue comes near this: the largest is about 40 KB.
inline constexpr std::size_t kMaxSourceBytes = 1024 * 1024;

struct SourceFile {
  bool read = false;     // `text` holds the whole file
  bool missing = false;  // nothing at the name (the caller may know what that means)
  std::string text;
  std::string problem;  // why it was not read, when it was not: "the file is a FIFO, ..."
};

// Opens without blocking (a FIFO with no writer must not hang the build), checks with fstat
// that it is a regular file of at most kMaxSourceBytes, and reads it whole.
SourceFile ReadSourceFile(const std::filesystem::path& path);

}  // namespace qwc
