// The article viewer and its page prompt, on a small article of known pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "keys/quiet_mode.h"
#include "reader/article_viewer.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace testing_support;
using reader::PAGE_QUIT;
using reader::PAGE_SAVE;

constexpr const char* kPages[] = {"\x1b[2JFirst page\n", "\x1b[2JSecond page\n",
                                  "\x1b[2JThird page\n", "\x1b[2JFourth page\n",
                                  "\x1b[2JFifth page\n"};
const content::Article kFive{content::PageTable(kPages, 5), 5};
const content::Article kOne{content::PageTable(kPages, 1), 1};
// A clear-screen text of a unit, as the content store holds one per Article of a menu section.
constexpr char kClear[] = "\x1b[2J";

const std::string kPrompt =
    "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";

struct PromptCase {
  std::string keys;
  int current;
  int count;
  int result;
  bool quiet = false;
};

TEST(PagePrompt, TurnsKeysIntoPagesAndCodes) {
  const PromptCase cases[] = {
      {kEsc, 2, 5, PAGE_QUIT},
      {"b", 3, 5, 0},
      {"B", 0, 5, 0},
      {"d", 2, 5, 3},
      {"D", 4, 5, 5},
      {"l", 0, 5, 4},
      {"L", 4, 5, 4},
      {"u", 3, 5, 2},
      {"U", 0, 5, 0},
      {kPgDn, 1, 5, 2},
      {kPgDn, 4, 5, 5},
      {kPgUp, 1, 5, 0},
      {kPgUp, 0, 5, 0},
      {kHome, 4, 5, 0},
      {kEnd, 1, 5, 4},
      {kF2, 3, 5, PAGE_SAVE},
      {"d", 0, 1, 1},
      {"l", 0, 1, 0},
      {"u", 0, 1, 0},
      // Keys outside the table change nothing; the next key that counts decides.
      {"qirRx 7\r" + kUp + kF3 + "d", 1, 5, 2},
      // In quiet mode every extended key is silent; letters still work.
      {kPgDn + kF2 + kHome + kEnd + "u", 2, 5, 1, true},
  };
  for (const PromptCase& c : cases) {
    auto result = RunScenario(Keys(c.keys), [&] {
      if (c.quiet) keys::SetQuietMode(true);
      Report(reader::PagePrompt(static_cast<std::int16_t>(c.current),
                                static_cast<std::int16_t>(c.count)));
    });
    ASSERT_TRUE(result.returned) << c.keys;
    EXPECT_EQ(result.result, c.result) << "keys \"" << c.keys << "\" on page " << c.current;
    EXPECT_EQ(result.output, kPrompt) << "the prompt is written once, nothing else";
  }
}

TEST(PagePrompt, F1ShowsHelpAndKeepsWaitingWithoutRewritingThePrompt) {
  auto result = RunScenario(Keys(kF1 + "x" + "d"), [] {
    console::WriteScreen(kPages[1]);
    Report(reader::PagePrompt(1, 5));
  });
  EXPECT_EQ(result.result, 2);
  ASSERT_EQ(result.waits.size(), 3u);
  // The page back under it.
  EXPECT_TRUE(testing_support::SameScreen(result.waits[0].model, result.waits[2].model));
  EXPECT_EQ(result.OutputAfter(0), "");
}

TEST(PagePrompt, KeysTypedWhileThePageWasWrittenAreDiscarded) {
  auto result = RunScenario(Script{}.Batch("x").Batch("ddd" + kEsc).Keys("u"), [] {
    console::ReadKey();                // 'x'
    console::ReadKey();                // a 'd' of the batch; "dd" and ESC still wait
    Report(reader::PagePrompt(3, 5));  // discards them, waits, reads 'u'
  });
  EXPECT_EQ(result.result, 2);
}

// The pages the viewer wrote, in order, found by their text in the output.
std::vector<int> PagesWritten(const std::string& output) {
  std::vector<int> pages;
  std::size_t at = 0;
  for (;;) {
    std::size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; i < 5; ++i) {
      const std::size_t found = output.find(kPages[i], at);
      if (found < best) {
        best = found;
        which = i;
      }
    }
    if (which < 0) return pages;
    pages.push_back(which);
    at = best + 1;
  }
}

struct ViewerCase {
  const char* name;
  std::string keys;
  std::vector<int> pages;
  std::size_t waits;  // key waits before the viewer returned (the last one ends the run)
};

TEST(ArticleViewer, WritesAPageForEveryResultThatKeepsItOpen) {
  const ViewerCase cases[] = {
      {"EscapeLeaves", kEsc, {0}, 1},
      {"DownThroughTheEnd", "dddDd", {0, 1, 2, 3, 4}, 5},
      {"UpOnTheFirstPageWritesItAgain", "u" + kPgUp + kEsc, {0, 0, 0}, 3},
      {"BeginAndLast", "l" + kEnd + "b" + kHome + kEsc, {0, 4, 4, 0, 0}, 5},
      {"PgDnPastTheEnd", kEnd + kPgDn, {0, 4}, 2},
      {"IgnoredKeysWriteNothing", "qiR\r5" + kEsc, {0}, 6},
  };
  for (const ViewerCase& c : cases) {
    auto result = RunScenario(Keys(c.keys + "!"), [] {
      reader::ArticleViewer(kFive, kClear, reader::SaveMode::SAVE_EXPORT);
      Report(1);
    });
    EXPECT_TRUE(result.returned) << c.name;
    EXPECT_EQ(PagesWritten(result.output), c.pages) << c.name;
    EXPECT_EQ(result.waits.size(), c.waits) << c.name;
  }
}

TEST(ArticleViewer, AOnePageArticle) {
  auto result = RunScenario(Keys("blud!"), [] {
    reader::ArticleViewer(kOne, kClear, reader::SaveMode::SAVE_EXPORT);
    Report(1);
  });
  EXPECT_TRUE(result.returned);
  EXPECT_EQ(PagesWritten(result.output), (std::vector<int>{0, 0, 0, 0}));
}

// The clear-screen text it is given comes first, whatever the save mode; without one the first
// page does. A text other than "ESC [2J" shows that it is the one given that is written.
TEST(ArticleViewer, WritesTheClearScreenTextItIsGivenBeforeTheFirstPage) {
  static constexpr char kOtherClear[] = "\x1b[0m\x1b[2J";
  const std::string first(kPages[0]);
  auto exporting = RunScenario(
      Keys(kEsc), [] { reader::ArticleViewer(kFive, kClear, reader::SaveMode::SAVE_EXPORT); });
  EXPECT_EQ(exporting.output.substr(0, 4 + first.size()), std::string(kClear) + first);
  auto noticeWithClear = RunScenario(
      Keys(kEsc), [] { reader::ArticleViewer(kFive, kOtherClear, reader::SaveMode::SAVE_NOTICE); });
  EXPECT_EQ(noticeWithClear.output.substr(0, 8 + first.size()), std::string(kOtherClear) + first);
  auto none = RunScenario(
      Keys(kEsc), [] { reader::ArticleViewer(kFive, nullptr, reader::SaveMode::SAVE_EXPORT); });
  EXPECT_EQ(none.output.substr(0, first.size()), first);
}

TEST(ArticleViewer, AnEmptyLastPageShowsTheBlankScreenAndThePromptOnRowThree) {
  constexpr const char* pages[] = {"\x1b[2JText\n", "\x1b[2J"};
  const content::Article article{content::PageTable(pages, 2), 2};
  auto result = RunScenario(Keys("d" + kEsc), [&] {
    reader::ArticleViewer(article, kClear, reader::SaveMode::SAVE_EXPORT);
  });
  ASSERT_GE(result.waits.size(), 2u);
  const console::ScreenModel& screen = result.waits[1].model;
  EXPECT_EQ(RowText(screen, 1), std::string(80, ' '));
  EXPECT_EQ(RowText(screen, 3).substr(0, 9), "   <D>Pgd");
}

TEST(ArticleViewer, SaveNoticeThenTheFirstPageAgain) {
  auto result = RunScenario(Keys("dd" + kF2 + "x" + kEsc), [] {
    reader::ArticleViewer(kFive, nullptr, reader::SaveMode::SAVE_NOTICE);
  });
  EXPECT_EQ(PagesWritten(result.output), (std::vector<int>{0, 1, 2, 0}));
  ASSERT_GE(result.waits.size(), 4u);
  // At the notice's key wait the box says why.
  EXPECT_EQ(RowText(result.waits[3].model, 8).substr(12, 42),
            "   Sorry.                                 ");
  EXPECT_EQ(RowText(result.waits[3].model, 13).substr(12, 31), "   Hit any key to continue. . .");
}

}  // namespace
