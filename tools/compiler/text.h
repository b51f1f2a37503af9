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
// Most sections keep their lines within 78 columns. Views and News and Writer's Block carry a few
// longer lines (addresses, list entries): a line of 80 or more takes two rows of the screen, so a
// page of theirs may need up to 25 rows, and the page prompt then scrolls its first rows away.
inline constexpr int kMaxLineLength = 78;
inline constexpr int kWideLineLength = 159;  // two rows at the most
inline constexpr int kMaxPageRows = 25;

// A reasoned exception to one page layout rule, written right under the page's form feed line
// (at the top of the file for page 1) as "%% keep <rule>: <reason>". It is no line of the page.
struct LayoutException {
  std::string rule;
  int fileLine = 0;
};

struct TextPage {
  std::string bytes;  // "ESC [2J" and the page's lines, each ended by a line feed
  int firstLine = 0;  // the file line of the page's first line (of the break before an empty page)
  int lines = 0;
  std::vector<LayoutException> exceptions;
};

// Reads an article; `source.screen` names the Article ("V article C"), messages add the page.
std::optional<std::vector<TextPage>> ParseArticle(std::string_view text, const SourceRef& source,
                                                  Diagnostics& diagnostics,
                                                  int maxLineLength = kMaxLineLength);

// Checks a text page Screen: the encoding, "ESC [2J" then plain lines each ended by a line
// feed, at most 22, taking at most 25 rows, and drawing it in the model leaves the cursor in
// column 1 of the row after its last row.
bool CheckTextPage(std::string_view bytes, const SourceRef& source, Diagnostics& diagnostics);

}  // namespace qwc
