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

// The page prompt (issue/shell/prompt.txt, held to this shape) is written two rows under the
// page, on one row: WriteScreen's line feed ends the page, the prompt's own line feed starts it.
inline constexpr int kPromptRowsUnderPage = 2;

// How far the screen scrolls up while the page prompt is written under a page that takes
// `pageRows` rows.
int PromptScroll(int pageRows);

// The page layout rules a page may be excepted from, each named in its messages:
//   blank-page       no page is blank after the Article's last text;
//   lone-line        no page opens with a lone line that closes the previous page's item (the
//                    last line of a signature, a rating) before the next heading;
//   paragraph-break  a paragraph break at a page break is an empty line at the top of the next
//                    page, where the reader sees it, not at the foot of the page before or lost;
//   heading-at-foot  no heading is the last text of a page, its text on the next.
// Their faults are Diagnostics::Layout reports: errors, or warnings while the issue is reworked.
inline constexpr std::string_view kLayoutRuleNames =
    "blank-page, lone-line, paragraph-break and heading-at-foot";
inline constexpr std::string_view kLayoutExceptionForm =
    "\"%% keep <rule>: <why the page cannot keep it>\", right under the page's form feed line";
bool IsLayoutRule(std::string_view rule);

// Checks every page of one article, as ParseArticle made them: no text scrolls off the top
// (only empty lines may), every long line wraps between words, none is exactly 80 columns, no
// page ends on an article ("a", "an", "the") or leaves a sentence's last word alone at the top
// of the next page, and the page layout rules above, where the page carries no exception to
// them (an exception that excuses nothing is a fault too). `source.screen` names the Article;
// messages add the page.
bool CheckArticleLayout(const std::vector<TextPage>& pages, const SourceRef& source,
                        Diagnostics& diagnostics);

}  // namespace qwc
