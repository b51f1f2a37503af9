// The compiler's layout checks of text pages: what the page prompt scrolls away, where the screen
// wraps a long line, lines of exactly 80 columns, and where pages break. Each case is a small
// article written out here, with the first message the compiler must give for it, or none.
#include "compiler/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/text.h"

namespace {

std::string Lines(int count, const std::string& text = "A short line of text.") {
  std::string out;
  for (int i = 0; i < count; ++i) out += text + "\n";
  return out;
}

// A line of `width` columns: words of four letters and a blank, so that column 80 is a blank
// when `blankAt80`, and otherwise the middle of a word.
std::string Wide(int width, bool blankAt80 = true) {
  std::string line;
  while (static_cast<int>(line.size()) < width) line += line.size() % 5 == 4 ? ' ' : 'w';
  line[79] = blankAt80 ? ' ' : 'w';
  line[78] = 'w';
  if (line.back() == ' ') line.back() = 'w';
  return line + "\n";
}

// The first message for the article, or "" when it is accepted.
std::string FirstError(const std::string& text) {
  qwc::Diagnostics d;
  const auto pages = qwc::ParseArticle(text, {"v/x.txt", "V article X"}, d, qwc::kWideLineLength);
  EXPECT_EQ(pages.has_value(), d.Empty());
  const std::string all = d.Text();
  return all.substr(0, all.find('\n'));
}

// One small article and the first message it must get ("" when it is accepted).
struct Case {
  const char* what;
  std::string text;
  std::string want;
};

template <std::size_t N>
void ExpectFirstErrors(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(FirstError(c.text), c.want) << c.what;
}

const std::string kAt = "v/x.txt:";
const std::string kPage1 = ": error: V article X page 1: ";

TEST(PageLayout, WhatThePromptScrollsAwayMustBeEmpty) {
  const Case cases[] = {
      {"22 rows: the prompt on row 25, nothing scrolls", Lines(20) + Wide(100), ""},
      {"24 rows of text: two rows of text scroll away", Lines(20) + Wide(100) + Wide(120),
       kAt + "1" + kPage1 +
           "the page takes 24 rows, so the page prompt under it scrolls 2 rows off the top of "
           "the screen, but only 0 of them are empty and this line is lost; begin the page with "
           "2 empty lines or make it fit in 22 rows"},
      {"23 rows, one empty line first: only that empty row scrolls away",
       "\n" + Lines(20) + Wide(90), ""},
      {"24 rows after two empty lines: only empty rows scroll away",
       "\n\n" + Lines(18) + Wide(90) + Wide(159), ""},
      {"25 rows after three empty lines", "\n\n\n" + Lines(16) + Wide(90) + Wide(85) + Wide(81),
       ""},
      {"an empty line made of blanks counts as empty", "   \n" + Lines(20) + Wide(90), ""},
      {"24 rows after one empty line: one row of text is lost",
       "\n" + Lines(19) + Wide(90) + Wide(90),
       kAt + "2" + kPage1 +
           "the page takes 24 rows, so the page prompt under it scrolls 2 rows off the top of "
           "the screen, but only 1 of them is empty and this line is lost; begin the page with "
           "2 empty lines or make it fit in 22 rows"},
      {"on a later page the message names that page and its line",
       Lines(3) + "\f\n" + Lines(21) + Wide(82),
       kAt + "5: error: V article X page 2: the page takes 23 rows, so the page prompt under it "
             "scrolls 1 row off the top of the screen, but only 0 of them are empty and this "
             "line is lost; begin the page with 1 empty line or make it fit in 22 rows"},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, LongLinesWrapBetweenWordsAndNoLineIsEightyColumns) {
  const Case cases[] = {
      {"79 columns: one row", Lines(1, std::string(79, 'x')), ""},
      {"exactly 80 columns", "ok\n" + std::string(80, 'x') + "\n",
       kAt + "2:80" + kPage1 +
           "the line is exactly 80 columns: the screen wraps it onto a second, empty row and a "
           "saved copy gets a lone carriage return; make it 79 columns or fewer"},
      {"80 columns ending in a blank is 80 columns all the same", std::string(79, 'x') + " \n",
       kAt + "1:80" + kPage1 +
           "the line is exactly 80 columns: the screen wraps it onto a second, empty row and a "
           "saved copy gets a lone carriage return; make it 79 columns or fewer"},
      {"a blank in column 80", Wide(100), ""},
      {"the longest line, a blank in column 80", Wide(159), ""},
      {"column 80 inside a word", Wide(85, false),
       kAt + "1:80" + kPage1 +
           "the line is 85 columns and the screen wraps it after column 80 inside a word "
           "(\"w wwww wwwww|wwwww\"); a long line needs a blank in column 80, between two words"},
      {"a number cut at column 80", std::string(75, '.') + " 555-0166 and more\n",
       kAt + "1:80" + kPage1 +
           "the line is 93 columns and the screen wraps it after column 80 inside a word "
           "(\"....... 555-|0166 and mor\"); a long line needs a blank in column 80, between two "
           "words"},
      {"a word that ends in column 80 runs on into a blank: the saved copy still cuts it",
       std::string(75, 'x') + " word next\n",
       kAt + "1:80" + kPage1 +
           "the line is 85 columns and the screen wraps it after column 80 inside a word "
           "(\"xxxxxxx word| next\"); a long line needs a blank in column 80, between two words"},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, PagesBreakAtTheEndOfASentenceOrAtLeastNotNextToIt) {
  const std::string kBreak = "\f\n";
  const Case cases[] = {
      {"at a paragraph's end", "The first page ends here.\n\n" + kBreak + "The second.\n", ""},
      {"at a sentence's end", "It ends.\n" + kBreak + "Another sentence begins.\n", ""},
      {"inside a sentence, well away from its end",
       "The page ends in the middle of\n" + kBreak + "a sentence that goes on for a while.\n", ""},
      {"on an article", "It is busy every lunch hour. The\n" + kBreak + "town has nothing.\n",
       kAt + "1" + kPage1 +
           "the page ends on \"The\"; break the page at the end of a sentence or paragraph"},
      {"on a lower-case article, with empty lines after it",
       "He printed a\n\n" + kBreak + "picture of an aquarium.\n",
       kAt + "1" + kPage1 +
           "the page ends on \"a\"; break the page at the end of a sentence or paragraph"},
      {"one word before the sentence's end",
       "like a goose that has lost\n" + kBreak + "interest. You reach for the keyboard.\n",
       kAt + "1" + kPage1 +
           "the page breaks a sentence a word or two before its end; break the page at the end "
           "of a sentence or paragraph"},
      {"two words before the sentence's end",
       "type ATDT again, and the goose\n" + kBreak + "answers again.\n",
       kAt + "1" + kPage1 +
           "the page breaks a sentence a word or two before its end; break the page at the end "
           "of a sentence or paragraph"},
      {"three words before it is allowed",
       "type ATDT again, and then\n" + kBreak + "the goose answers again.\n", ""},
      {"an empty line inside a sentence",
       "the store pays for the phone\n\n" + kBreak + "line, and I stayed out of it.\n",
       kAt + "2" + kPage1 +
           "an empty line inside a sentence, before the page break: a saved copy shows the "
           "sentence cut by an empty line"},
      {"a heading after an empty line", "the end of it\n\n" + kBreak + "NEXT HEADING\n", ""},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, RowsAndScrollAsTheConsoleCountsThem) {
  // A line feed after a glyph in column 80 leaves an empty row, so 80 columns take two rows.
  const std::vector<std::pair<int, int>> rows = {{0, 1},  {1, 1},   {79, 1},
                                                 {80, 2}, {159, 2}, {160, 3}};
  for (auto [columns, want] : rows) EXPECT_EQ(qwc::RowsOfLine(columns), want) << columns;
  // The prompt stands two rows under the page: a page of 22 rows puts it on row 25.
  const std::vector<std::pair<int, int>> scroll = {{0, 0}, {22, 0}, {23, 1}, {25, 3}};
  for (auto [pageRows, want] : scroll) EXPECT_EQ(qwc::PromptScroll(pageRows), want) << pageRows;
}

}  // namespace
