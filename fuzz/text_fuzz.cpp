// Any text as a text article (.txt): no crash; either pages and no message, or no pages and at
// least one message naming the file; and every page the parser makes passes the compiler's own
// check of a text page (the encoding, "ESC [2J" and at most 22 plain lines, each ended by a line
// feed, within 25 rows), so nothing the parser accepts can fail later or draw wrongly.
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
    qwc::Diagnostics check;
    if (!qwc::CheckTextPage(page.bytes, source, check) || !check.Empty()) std::abort();
    if (page.lines > qwc::kMaxPageLines || page.firstLine < 1 || page.firstLine > lines) {
      std::abort();
    }
  }
  return 0;
}
