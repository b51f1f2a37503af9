// Any text as a text article (.txt): no crash; either pages and no message, or no pages and at
// least one message naming the file; and every page the parser makes is judged by the compiler's
// own check of a text page exactly as counted here: a page of at most 25 rows of the screen
// (a line of 80 or more characters takes two) passes, a taller one is refused. (The row count is
// the check's to make, after the parser.)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the line length the section allows; the rest is the file.
  const int maxLine = (data[0] & 1) != 0 ? qwc::kWideLineLength : qwc::kMaxLineLength;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  const qwc::SourceRef source{"fuzz.txt", "X article A"};
  qwc::Diagnostics diagnostics;
  const auto pages = qwc::ParseArticle(text, source, diagnostics, maxLine);
  if (pages.has_value() != diagnostics.Empty()) std::abort();
  for (const qwc::Diagnostic& d : diagnostics.All()) {
    if (d.file != "fuzz.txt" || d.message.empty() || d.line < 0 || d.line > lines) std::abort();
  }
  if (!pages.has_value()) return 0;
  for (const qwc::TextPage& page : *pages) {
    if (page.bytes.rfind("\x1b[2J", 0) != 0) std::abort();
    int rows = 0;
    std::size_t lineStart = 4;
    for (std::size_t i = lineStart; i < page.bytes.size(); ++i) {
      if (page.bytes[i] != '\n') continue;
      rows += i - lineStart >= 80 ? 2 : 1;
      lineStart = i + 1;
    }
    qwc::Diagnostics check;
    const bool passed = qwc::CheckTextPage(page.bytes, source, check);
    if (passed != (rows <= qwc::kMaxPageRows) || passed != check.Empty()) std::abort();
    if (page.lines > qwc::kMaxPageLines || page.firstLine < 1 || page.firstLine > lines) {
      std::abort();
    }
  }
  return 0;
}
