// The compiler's layout checks of text pages: what the page prompt scrolls away, where the screen
// wraps a long line, lines of exactly 80 columns, where pages break, and the page layout rules
// (blank pages, lone lines, paragraph breaks, headings at the foot) with their exceptions. Each
// case is a small article written out here, with the first message the compiler must give for
// it, or none.
#include "compiler/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/text.h"

namespace {

// Gives `count` copies of `text`, each ended by a line feed, so the count is also a number of file
// lines. The default text is 21 columns, which takes one screen row, and it ends in a full stop,
// so a page built of it stops at the end of a sentence and does not trip the sentence checks. A
// count of 0 gives an empty string.
std::string Lines(int count, const std::string& text = "A short line of text.") {
  std::string out;
  for (int i = 0; i < count; ++i) out += text + "\n";
  return out;
}

// A line of `width` columns: words of four letters and a blank, so that column 80 is a blank
// when `blankAt80`, and otherwise the middle of a word.
std::string Wide(int width, bool blankAt80 = true) {
  // Index i is column i + 1, and a blank falls where i % 5 is 4: columns 5, 10, 15 and on through
  // 80. `width` must be at least 80, since columns 79 and 80 are written below with no check of
  // the length.
  std::string line;
  while (static_cast<int>(line.size()) < width) line += line.size() % 5 == 4 ? ' ' : 'w';
  // The pattern already leaves a blank in column 80, so this line matters when `blankAt80` is
  // false. Wide(85, false) then has one run of w from column 76 to column 85, which the wrap cuts
  // five and five: the "wwwww|wwwww" that the message quotes.
  line[79] = blankAt80 ? ' ' : 'w';
  line[78] = 'w';
  // A width that is a multiple of 5, such as 85, 90, 100 or 120, would end in a blank of the
  // pattern. A letter there makes the last column text, so the width does not hang on a trailing
  // blank.
  if (line.back() == ' ') line.back() = 'w';
  return line + "\n";
}

// The first message for the article, or "" when it is accepted.
std::string FirstError(const std::string& text) {
  // A new Diagnostics for each article, so that one case's messages cannot show up in the next.
  qwc::Diagnostics d;
  const auto pages = qwc::ParseArticle(text, {"v/x.txt", "V article X"}, d, qwc::kWideLineLength);
  // Checked for each case on top of its message: pages come back exactly when no error was
  // recorded. A parse that failed without a word, or one that gave pages along with an error,
  // fails here.
  EXPECT_EQ(pages.has_value(), d.Empty());
  const std::string all = d.Text();
  // With no line feed, find gives npos and substr returns the whole text, so an accepted article
  // yields "". Messages after the first are dropped: a case may set off more than one fault and
  // still pass, but the order in which the faults are reported matters.
  return all.substr(0, all.find('\n'));
}

// One small article and the first message it must get ("" when it is accepted).
struct Case {
  // Printed when the case fails, since the comparison alone would not tell which article it was.
  const char* what;
  std::string text;
  // Compared with the whole first line, path, line number and rule name included, so a change of
  // wording in the compiler has to be made here too.
  std::string want;
};

// Taking the array by reference lets N be deduced from the initializer, so a case can be added to
// a table with no count to update. The check is an EXPECT, so the cases after a failing one still
// run.
template <std::size_t N>
void ExpectFirstErrors(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(FirstError(c.text), c.want) << c.what;
}

// A message is put together as kAt, the line number, then kPage1 or kPage2. The number counts
// lines of the file, not of the page, and form feed lines count too. Faults at column 80 add the
// column: "1:80" gives "v/x.txt:1:80: error: V article X page 1: ".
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
  // Three ranges are tried: up to 79 columns is accepted, exactly 80 is refused even when the last
  // column is a blank, and from 81 to 159 column 80 itself must be a blank. In the last case
  // "word" fills columns 77 to 80 and the blank comes in column 81, so no word is split, yet the
  // line is refused. The excerpt in the message shows the 12 columns on either side of the cut.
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
  // The words up to the sentence's end are counted on the next page: "interest." leaves one and
  // "answers again." leaves two, and both are refused, while "the goose answers again." leaves
  // four and passes. An article is caught in either case of letters and through empty lines after
  // it, and is reported on the line where it stands. An empty line inside a sentence is reported
  // on the empty line itself.
  const Case cases[] = {
      {"at a paragraph's end", "The first page ends here.\n" + kBreak + "\nThe second.\n", ""},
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

// The page layout rules: errors wherever a Diagnostics holds them as errors (here, and for every
// file `qwc --screen` checks), each naming its rule.
const std::string kBreak = "\f\n";
// Names the page that opens wrongly, even when the text at fault ends page 1. Faults at the foot
// of a page, such as a heading left there, use kPage1 instead.
const std::string kPage2 = ": error: V article X page 2: ";

// A filled paragraph of a few lines, ending a sentence on a short last line.
const std::string kParagraph =
    "The board came up at nine, and by ten the line had been busy for an\n"
    "hour solid, which is the best news a new sysop can get on the first\n"
    "night of a new board.\n";

TEST(PageLayout, NoPageIsBlankAfterTheArticlesLastText) {
  const Case cases[] = {
      {"text on every page", "One.\n" + kBreak + "Two.\n", ""},
      {"an empty last page", "The end.\n" + kBreak,
       kAt + "3" + kPage2 +
           "the page is blank: the Article's text ends on page 1 and the reader pages on to "
           "nothing [blank-page]"},
      {"a last page of empty lines", "The end.\n" + kBreak + "\n\n\n",
       kAt + "3" + kPage2 +
           "the page is blank: the Article's text ends on page 1 and the reader pages on to "
           "nothing [blank-page]"},
      {"an excepted empty page",
       "The end.\n" + kBreak + "%% keep blank-page: the Article's page count holds it\n", ""},
      {"every blank page after the text is named, the last one excepted",
       "The end.\n" + kBreak + "\n" + kBreak + "%% keep blank-page: held by the page count\n",
       kAt + "3" + kPage2 +
           "the page is blank: the Article's text ends on page 1 and the reader pages on to "
           "nothing [blank-page]"},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, NoPageOpensWithALoneLineThatClosesThePageBefore) {
  // The name stands alone and deeply indented at the top of page 2, with the next letter's title
  // right under it. That makes it the end of the letter before; the address block below has two
  // indented lines and passes.
  const std::string signature = "    Thank you for your help.                      Sincerely,\n" +
                                kBreak +
                                "                                                  Ruth Abernathy\n"
                                "  Letter 2: Asking to look, not to copy\n";
  const Case cases[] = {
      {"the last line of a signature", signature,
       kAt + "3" + kPage2 +
           "the page opens with the last line of a signature (\"Ruth Abernathy\"), cut off from "
           "the letter it signs on page 1; keep the signature whole [lone-line]"},
      {"the signature whole on the page before",
       "    Thank you.                                    Sincerely,\n"
       "                                                  Agnes Pellow\n" +
           kBreak + "\n  Letter 4: Appealing a denial\n",
       ""},
      {"an address block of several indented lines continues the letter",
       "    Yours,\n" + kBreak +
           "                         Harbor Street\n"
           "                         Sablecove\n",
       ""},
      {"a rating alone before the next review's heading",
       kParagraph + kBreak + "\nBack Row says: three buckets. Not for the jumpy.\n\nGANNET ROCK\n",
       kAt + "6" + kPage2 +
           "the page opens with one line (\"Back Row says: three buckets. Not for the jumpy.\") "
           "that closes page 1's item before the next heading; keep it with the text it closes "
           "[lone-line]"},
      {"a sentence's end alone before an underlined heading",
       kParagraph + kBreak + "would make election night very long indeed.\n\nNEXT\n----\n",
       kAt + "5" + kPage2 +
           "the page opens with one line (\"would make election night very long indeed.\") that "
           "closes page 1's item before the next heading; keep it with the text it closes "
           "[lone-line]"},
      {"one line that opens a paragraph going on",
       kParagraph + kBreak +
           "\nThen the second night came, and it\n"
           "was busier.\n",
       ""},
      {"a line ending in a colon opens what follows it",
       kParagraph + kBreak + "\nThese fees were adopted in January:\n\nFEES\n", ""},
      {"the page opening with the heading itself", kParagraph + kBreak + "\nGANNET ROCK\n", ""},
      {"excepted",
       kParagraph + kBreak + "%% keep lone-line: the rating must stay with its page\n" +
           "\nBack Row says: three buckets.\n\nGANNET ROCK\n",
       ""},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, AParagraphBreakAtAPageBreakIsAnEmptyLineAtTheTop) {
  // Prose with no indent, list number or heading form, so nothing but an empty line can show that
  // it begins a paragraph. The cases that need another sign bring their own text.
  const std::string next =
      "Fourth, Door Gamers: play your turns and go. The warehouse will keep.\n";
  const Case cases[] = {
      {"the empty line at the top of the page", kParagraph + kBreak + "\n" + next, ""},
      {"the empty line at the foot of the page before", kParagraph + "\n" + kBreak + next,
       kAt + "6" + kPage2 +
           "the paragraph break before this page is an empty line at the foot of page 1, where "
           "a reader does not see it; begin this page with the empty line instead "
           "[paragraph-break]"},
      {"no empty line at all: the paragraph's short last line shows it ends",
       kParagraph + kBreak + next,
       kAt + "5" + kPage2 +
           "page 1 ends a paragraph and this page begins the next with no empty line, so the "
           "break is lost; begin this page with an empty line [paragraph-break]"},
      {"a sentence that ends at the full width goes on in the same paragraph",
       "The board came up at nine, and by ten the line had been busy for an\n"
       "hour solid, which is the best news a new sysop can get on the first\n"
       "night of a new board, or so they say in the Back Booth of the diner.\n" +
           kBreak + next,
       ""},
      {"a paragraph that goes on across the break",
       "The board came up at nine, and by\n"
       "ten the line had been busy for\n" +
           kBreak + "an hour solid.\n",
       ""},
      {"an indented first line shows the new paragraph",
       kParagraph + kBreak +
           "   On the way home we stopped at Harbor Hardware. Irv has sold\n"
           "nails and rope on Front Street since before I was born.\n",
       ""},
      {"an indented paragraph of one line, the next indented too",
       kParagraph + kBreak +
           "   \"There's nobody here,\" Danny whispered.\n   Then the keys moved.\n",
       ""},
      {"a list item shows its own break", kParagraph + kBreak + "3. As a last resort, sue.\n", ""},
      {"a heading shows its own break", kParagraph + "\n" + kBreak + "IF THEY SAY NO\n", ""},
      {"excepted",
       kParagraph + "\n" + kBreak + "%% keep paragraph-break: 22 lines either way\n" + next, ""},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, NoHeadingIsTheLastTextOfAPage) {
  const std::string review =
      "Ironweed are four juniors from Sablecove High who rehearse in a shed.\n";
  // The heading is reported on its own line, the fifth: three lines of paragraph, an empty line,
  // then the heading. An underline or an indented price line beneath it does not count as its text
  // when the review itself begins on the next page. A list entry looks much the same, but the next
  // page opens with another entry, so it is complete and passes. The exception stands on the
  // heading's page, not on the page where its text begins.
  const Case cases[] = {
      {"a heading in capitals", kParagraph + "\nIF THEY SAY NO\n" + kBreak + "Ask again.\n",
       kAt + "5" + kPage1 +
           "the heading \"IF THEY SAY NO\" stands at the foot of the page and its text begins on "
           "the next; begin the next page with it [heading-at-foot]"},
      {"an underlined heading",
       kParagraph + "\nIf They Say No\n--------------\n" + kBreak + "Ask.\n",
       kAt + "5" + kPage1 +
           "the heading \"If They Say No\" stands at the foot of the page and its text begins on "
           "the next; begin the next page with it [heading-at-foot]"},
      {"a review's heading and its price line, the review on the next page",
       kParagraph + "\nIRONWEED -- \"Salt in the Gears\"\n  Cassette, 6 songs. $4.\n\n" + kBreak +
           review,
       kAt + "5" + kPage1 +
           "the heading \"IRONWEED -- \"Salt in the Gears\"\" stands at the foot of the page and "
           "its text begins on the next; begin the next page with it [heading-at-foot]"},
      {"a list entry complete at the foot, the next entry on the next page",
       kParagraph + "\nVARSTAR-L -- Variable stars\n   Amateur astronomers.\n" + kBreak +
           "NAVNEWS -- The harbor\n   Tide tables.\n",
       ""},
      {"a heading with its paragraph under it",
       kParagraph + "\nIRONWEED\n" + kParagraph + kBreak + "\n" + review, ""},
      {"listings in capitals are no headings",
       "Type these two lines:\nFILES=30\nC:\\DOS\\MEM.EXE\n" + kBreak + "and reboot.\n", ""},
      {"a batch label is no heading", "The batch ends here:\n:END\n" + kBreak + "Then reboot.\n",
       ""},
      {"a heading at the end of the Article", kParagraph + "\nTHE END\n", ""},
      {"excepted on the page it names",
       "%% keep heading-at-foot: the table under it needs the whole next page\n" + kParagraph +
           "\nTABLE 2\n" + kBreak + "A table.\n",
       ""},
  };
  ExpectFirstErrors(cases);
}

TEST(PageLayout, ExceptionsAreReasonedAndExcuseSomething) {
  // An exception is checked itself: its form, its rule name, its reason, its place, and whether it
  // excuses a fault on its page. In the cases with no reason and with an unknown rule, page 2 is
  // also blank, and the complaint about the marker must come first.
  const Case cases[] = {
      {"an exception that excuses nothing",
       "One.\n" + kBreak + "%% keep blank-page: the page count holds it\nTwo.\n",
       kAt + "3" + kPage2 + "the exception to blank-page excuses nothing on this page; remove it"},
      {"no reason", "One.\n" + kBreak + "%% keep blank-page:\n",
       kAt + "3" + kPage2 + "the exception gives no reason: say why the page cannot keep the rule"},
      {"no such rule", "One.\n" + kBreak + "%% keep widows: none\n",
       kAt + "3" + kPage2 +
           "\"widows\" is no layout rule; the rules are blank-page, lone-line, paragraph-break and "
           "heading-at-foot"},
      {"not the form", "%% blank-page because\nOne.\n",
       kAt + "1" + kPage1 +
           "a line starting with %% is a layout exception: \"%% keep <rule>: <why the page cannot "
           "keep it>\", right under the page's form feed line"},
      {"under the page's text", "One.\n%% keep blank-page: late\n",
       kAt + "2" + kPage1 +
           "a layout exception stands right under the page's form feed line, before its text"},
  };
  ExpectFirstErrors(cases);
}

// The marker is no line of the page, and the lines after it keep their file line numbers.
TEST(PageLayout, AnExceptionIsNoLineOfThePage) {
  qwc::Diagnostics d;
  const auto pages = qwc::ParseArticle("One.\n\f\n%% keep blank-page: the page count holds it\n",
                                       {"x.txt", "V article X"}, d);
  // These are ASSERTs, here and on the two sizes below, because the lines after them dereference
  // the result and index into it; going on after a failure would read what is not there.
  ASSERT_TRUE(pages) << d.Text();
  ASSERT_EQ(pages->size(), 2u);
  // The page's bytes are the ANSI sequence that clears the screen and nothing more, so no part of
  // the marker reaches the reader.
  EXPECT_EQ((*pages)[1].bytes, "\x1b[2J");
  EXPECT_EQ((*pages)[1].lines, 0);
  ASSERT_EQ((*pages)[1].exceptions.size(), 1u);
  EXPECT_EQ((*pages)[1].exceptions[0].rule, "blank-page");
  EXPECT_EQ((*pages)[1].exceptions[0].fileLine, 3);
}

// While the issue is reworked the same faults are warnings, and the article compiles.
TEST(PageLayout, WithoutLayoutErrorsTheFaultsAreWarnings) {
  qwc::Diagnostics d;
  // Set before the parse, which records the faults in `d` as it finds them.
  d.layoutErrors = false;
  const auto pages = qwc::ParseArticle(kParagraph + "\n" + kBreak + "Next.\n" + kBreak,
                                       {"v/x.txt", "V article X"}, d);
  EXPECT_TRUE(pages);
  // Empty() speaks of errors alone: it is true here although two warnings are held.
  EXPECT_TRUE(d.Empty());
  // Compared in full, unlike in FirstError, so the number of warnings and their order, page by
  // page, are checked too.
  EXPECT_EQ(d.WarningText(),
            kAt +
                "6: warning: V article X page 2: the paragraph break before this page is an "
                "empty line at the foot of page 1, where a reader does not see it; begin this "
                "page with the empty line instead [paragraph-break]\n" +
                kAt +
                "8: warning: V article X page 3: the page is blank: the Article's text ends "
                "on page 2 and the reader pages on to nothing [blank-page]\n");
}

TEST(PageLayout, RowsAndScrollAsTheConsoleCountsThem) {
  // A line feed after a glyph in column 80 leaves an empty row, so 80 columns take two rows.
  const std::vector<std::pair<int, int>> rows = {{0, 1},  {1, 1},   {79, 1},
                                                 {80, 2}, {159, 2}, {160, 3}};
  // These pairs follow columns / 80 + 1 in whole numbers: 79 gives 1, 80 and 159 give 2, and 160
  // gives 3, since it fills the last column of a second row.
  for (auto [columns, want] : rows) EXPECT_EQ(qwc::RowsOfLine(columns), want) << columns;
  // The prompt stands two rows under the page: a page of 22 rows puts it on row 25.
  const std::vector<std::pair<int, int>> scroll = {{0, 0}, {22, 0}, {23, 1}, {25, 3}};
  // The scroll is the page's rows less 22 and never below 0: 23 rows give 1, 25 give 3, and an
  // empty page gives 0.
  for (auto [pageRows, want] : scroll) EXPECT_EQ(qwc::PromptScroll(pageRows), want) << pageRows;
}

}  // namespace
