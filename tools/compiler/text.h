// Text articles (<item>.txt): UTF-8 pages separated by form-feed lines, made into text page
// Screens in code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"

namespace qwc {

inline constexpr int kMaxPageLines = 22;
inline constexpr int kMaxLineLength = 79;  // 80 would wrap and push the page down a row

struct TextPage {
  std::string bytes;   // "ESC [2J" and the page's lines, each ended by a line feed
  int firstLine = 0;   // the file line of the page's first line (of the break before an empty page)
  int lines = 0;
};

// Reads an article; `source.screen` names the Article ("V article C"), messages add the page.
std::optional<std::vector<TextPage>> ParseArticle(std::string_view text, const SourceRef& source,
                                                  Diagnostics& diagnostics);

// Checks a text page Screen: the encoding, "ESC [2J" then plain lines each ended by a line
// feed, at most 22, and drawing it in the model leaves the cursor in column 1 of the row after
// the last line, nothing wrapped.
bool CheckTextPage(std::string_view bytes, const SourceRef& source, Diagnostics& diagnostics);

}  // namespace qwc
