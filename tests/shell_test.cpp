// The program as a reader starts it: arguments, the opening screens, Page One, quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "content/units.h"
#include "shell/program.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace testing_support;

// The program ends each screen it writes with a line feed, and the tests compare its output byte
// for byte.
std::string WithLineFeed(const char* screen) {
  return std::string(screen) + "\n";
}

// The first argument is the program's name, as in argv. In the result, waits has an entry for each
// time the program waited for a key, with the size of the output and the screen at that moment;
// the tests use these to cut the output into steps.
ScenarioResult RunWith(std::vector<std::string> args, const Script& script) {
  return RunScenario(script, [args] { testing_support::RunMagazine(args); });
}

// A text shorter than the prefix gives false, since compare then sees strings of different length.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(Arguments, OnlyAFirstArgumentOfExactlySlashZeroIsQuiet) {
  struct Case {
    std::vector<std::string> args;
    bool quiet;
  } cases[] = {
      {{"quillwire"}, false},
      {{"quillwire", "/0"}, true},
      {{"quillwire", "/0", "more", "/x"}, true},
      {{"quillwire", "/O"}, false},
      {{"quillwire", "/00"}, false},
      {{"quillwire", "-0"}, false},
      {{"quillwire", "x", "/0"}, false},
      {{"quillwire", ""}, false},
  };
  for (const Case& c : cases) {
    // The two dots pass the title and the masthead. In quiet mode they reach Page One instead,
    // where they do nothing, so one script serves both modes and the last key ends the program.
    auto result = RunWith(c.args, Keys("..i"));
    const std::string first = c.quiet ? WithLineFeed(content::kPageOneScreen)
                                      : WithLineFeed(content::kIntroScreen) +
                                            WithLineFeed(content::kMastheadScreen) +
                                            WithLineFeed(content::kPageOneScreen);
    EXPECT_TRUE(StartsWith(result.output, first)) << c.args.size() << " " << c.args.back();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
  }
}

// If the early keys were kept, two of them would pass the opening screens and the next would open
// section E, so both the output and the number of waits would differ.
TEST(Opening, KeysTypedDuringTheScreensAreDiscardedBeforeEachWait) {
  // Keys typed while the title draws, then one key for each opening wait, then I.
  auto result = RunWith({"quillwire"}, Script{}.Ahead("eeee").Keys("vvi"));
  EXPECT_EQ(result.output, WithLineFeed(content::kIntroScreen) +
                               WithLineFeed(content::kMastheadScreen) +
                               WithLineFeed(content::kPageOneScreen));
  EXPECT_EQ(result.waits.size(), 3u);
  EXPECT_FALSE(result.inputEnded);
}

// F1 ends the title's wait, x the masthead's, and i quits from Page One. A help pop-up would have
// needed a fourth wait.
TEST(Opening, AnExtendedKeyEndsAWaitWithoutHelpAndItsScanCodeIsDropped) {
  auto result = RunWith({"quillwire"}, Keys(kF1 + "xi"));
  ASSERT_EQ(result.waits.size(), 3u);  // title, masthead, Page One
  EXPECT_EQ(result.output, WithLineFeed(content::kIntroScreen) +
                               WithLineFeed(content::kMastheadScreen) +
                               WithLineFeed(content::kPageOneScreen));
}

TEST(PageOne, EachSectionKeyInEitherCaseOpensItsSection) {
  struct Case {
    char letter;
    const content::ContentUnit* unit;
  } cases[] = {
      {'e', &content::kUnitE}, {'v', &content::kUnitV}, {'f', &content::kUnitF},
      {'s', &content::kUnitS}, {'b', &content::kUnitB}, {'h', &content::kUnitH},
      {'r', &content::kUnitR}, {'w', &content::kUnitW}, {'n', &content::kUnitN},
      {'a', &content::kUnitA},
  };
  for (const Case& c : cases) {
    for (char key : {c.letter, static_cast<char>(c.letter - 'a' + 'A')}) {
      // Three waits follow: Page One, the opened section, and Page One again after ESC. The final
      // i writes nothing, so what comes after the second wait is Page One alone.
      auto result = RunWith({"quillwire", "/0"}, Keys(std::string(1, key) + kEsc + "i"));
      ASSERT_EQ(result.waits.size(), 3u) << key;
      // What was written between the first two waits, that is, in answer to the section key.
      const std::string opened = result.output.substr(
          result.waits[0].outputSize, result.waits[1].outputSize - result.waits[0].outputSize);
      // A section without a menu opens directly on the first page of its first article.
      const std::string expected = c.unit->menu != nullptr
                                       ? WithLineFeed(c.unit->menu)
                                       : WithLineFeed(c.unit->uncountedArticles[0][0]);
      EXPECT_TRUE(StartsWith(opened, expected)) << key;
      // ESC leaves the section; Page One is written again in full.
      EXPECT_EQ(result.output.substr(result.waits[1].outputSize),
                WithLineFeed(content::kPageOneScreen))
          << key;
    }
  }
}

TEST(PageOne, KeysOutsideTheTableWriteNothing) {
  const std::string ignored = std::string("cdgjklmoptuxyz0123456789 \r\t\x1b\b-") + kPgDn + kPgUp +
                              kHome + kEnd + kF2 + kUp + kF3;
  auto result = RunWith({"quillwire", "/0"}, Keys(ignored + "i"));
  EXPECT_EQ(result.output, WithLineFeed(content::kPageOneScreen));
  EXPECT_TRUE(result.exited);
}

TEST(PageOne, F1ShowsTheMenuHelpAndPageOneIsNotWrittenAgain) {
  auto result = RunWith({"quillwire", "/0x"}, Keys(".." + kF1 + "xi"));  // not quiet: "/0x"
  ASSERT_EQ(result.waits.size(), 5u);
  // Waits 0 and 1 are the opening screens, 2 is Page One, 3 the open pop-up and 4 Page One once x
  // has closed it.
  const console::ScreenModel& open = result.waits[3].model;
  EXPECT_NE(RowText(open, 5).find("Welcome To Quillwire Magazine"), std::string::npos);
  EXPECT_EQ(console::CellAt(open, 4, 17).colour, 0x30);
  EXPECT_TRUE(testing_support::SameScreen(result.waits[2].model, result.waits[4].model));
  // The pop-up adds nothing to standard output, and closing it brings back the covered cells, so
  // equal sizes show that Page One was not written a second time.
  EXPECT_EQ(result.waits[4].outputSize, result.waits[2].outputSize);
}

TEST(PageOne, F1DoesNothingInQuietMode) {
  auto result = RunWith({"quillwire", "/0"}, Keys(kF1 + "i"));
  // One wait for F1 and one for i; a pop-up would have taken the i as the key that closes it.
  ASSERT_EQ(result.waits.size(), 2u);
  EXPECT_TRUE(testing_support::SameScreen(result.waits[0].model, result.waits[1].model));
}

TEST(PageOne, IEndsAtOnceWritingNothing) {
  for (const char* key : {"i", "I"}) {
    auto result = RunWith({"quillwire", "/0"}, Keys(key));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.inputEnded);
    EXPECT_EQ(result.OutputAfter(0), "");
  }
}

// "/00" is not the quiet argument, so the dots pass the opening. Q then leads to three screens
// with a key for each, which makes six waits: two for the opening, one for Page One and three for
// the closing.
TEST(Closing, QShowsThreeScreensThenTheResetTwice) {
  for (const char* key : {"q", "Q"}) {
    auto result = RunWith({"quillwire", "/00"}, Keys(std::string("..") + key + "123"));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.inputEnded);
    EXPECT_EQ(result.OutputAfter(2), WithLineFeed(content::kQuoteScreen) +
                                         WithLineFeed(content::kBoardScreen) +
                                         WithLineFeed(content::kFarewellScreen) +
                                         WithLineFeed(content::kClosingResetSequence) +
                                         WithLineFeed(content::kShellResetSequence));
    EXPECT_EQ(result.waits.size(), 6u);
  }
}

// The quotation and the board are left out, so one key is enough after Q; both resets are still
// written.
TEST(Closing, QuietModeShowsOnlyTheFarewell) {
  auto result = RunWith({"quillwire", "/0"}, Keys("q1"));
  EXPECT_EQ(result.OutputAfter(0), WithLineFeed(content::kFarewellScreen) +
                                       WithLineFeed(content::kClosingResetSequence) +
                                       WithLineFeed(content::kShellResetSequence));
  EXPECT_EQ(result.waits.size(), 2u);
  EXPECT_TRUE(result.exited);
}

// The opening discards early keys, the closing does not. Here x ends the quotation and y is
// already there for the board, so the board causes no wait and five remain instead of six. PgDn
// does the same alone, its two halves passing one screen each.
TEST(Closing, KeysTypedAheadAreNotDiscarded) {
  // Two letters at the quotation: the second passes the board screen at once.
  auto typed = RunWith({"quillwire", "-"}, Keys("..q").Batch("xy").Keys("z"));
  EXPECT_TRUE(typed.exited);
  EXPECT_EQ(typed.waits.size(), 5u);  // title, masthead, Page One, quotation, farewell
  // An extended key counts as two keys.
  auto extended = RunWith({"quillwire", "-"}, Keys(".." + std::string("q") + kPgDn + "z"));
  EXPECT_TRUE(extended.exited);
  EXPECT_EQ(extended.waits.size(), 5u);  // and no help pop-up waited for a key
}

TEST(Closing, TheLastLineFeedScrollsTheFarewellUpOneRow) {
  auto result = RunWith({"quillwire", "/0"}, Keys("q1"));
  // The screen at the farewell's wait, before the key and the two resets that follow it.
  const console::ScreenModel& farewell = result.waits[1].model;
  // Comparing neighbouring rows proves a shift of exactly one: what stood in row 22 during the
  // wait is in row 21 at the end.
  EXPECT_EQ(RowText(result.final, 21), RowText(farewell, 22));
  EXPECT_EQ(result.final.row, 25);
}

}  // namespace
