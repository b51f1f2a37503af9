// How a text page sits on the 80x25 screen once the page prompt is written under it, and where
// an article's pages break. The reader never reflows a line, so the compiler refuses a layout
// that would hide or split text on the reader's screen, naming the file, page and line.
#pragma once

#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/text.h"

namespace qwc {

// The screen wraps a line after its 80th column, so a line of 81 or more must have a blank in
// column 80 (a saved copy breaks it in front of column 80, the screen after it: the blank keeps
// both between words), and a line of exactly 80 columns, which leaves an empty row under it on
// the screen and a lone carriage return in a saved copy, is refused.
inline constexpr int kWrapColumn = 80;

// How many rows of the screen a line of `columns` characters takes with its line feed.
int RowsOfLine(int columns);

// How far the screen scrolls up while the page prompt is written under a page that takes
// `pageRows` rows.
int PromptScroll(int pageRows);

// Checks every page of one article, as ParseArticle made them: no text scrolls off the top
// (only empty lines may), every long line wraps between words, none is exactly 80 columns, and
// no page ends on an article ("a", "an", "the") or leaves a sentence's last word alone at the
// top of the next page. `source.screen` names the Article; messages add the page.
bool CheckArticleLayout(const std::vector<TextPage>& pages, const SourceRef& source,
                        Diagnostics& diagnostics);

}  // namespace qwc
