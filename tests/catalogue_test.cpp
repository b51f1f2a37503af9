// The catalogue walked through the real menu loops: every item of every section opens
// what the catalogue says, and every way back leads where it should.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "content/units.h"
#include "shell/program.h"
#include "support/inventory.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace testing_support;

// The expected output for one whole screen: its own bytes, then a single line feed.
std::string WithLineFeed(const char* screen) {
  return std::string(screen) + "\n";
}

// With /0 wait 0 is already Page One's, so the script's first key picks a section. The tests that
// pass "-" instead send two dots first, which moves their wait numbers up by two.
ScenarioResult RunQuiet(const Script& script) {
  return RunScenario(script, [] {
    const char* argv[] = {"quillwire", "/0"};
    shell::RunMagazine(2, argv);
  });
}

// The output written between two key waits.
std::string Between(const ScenarioResult& result, std::size_t from, std::size_t to) {
  // A wait's outputSize is the amount written by the time of that wait. When wait `to` was not
  // reached, the piece runs to the end of the output, so a test can also check what follows the
  // last key. `from` must be a wait that was reached.
  const std::size_t end =
      to < result.waits.size() ? result.waits[to].outputSize : result.output.size();
  return result.output.substr(result.waits[from].outputSize, end - result.waits[from].outputSize);
}

struct ArticleItem {
  char section;
  char item;
  // Null when no compiled unit has the inventory's name.
  const content::ContentUnit* unit;
  // Index into unit->articles, from 0 in each unit.
  int article;
  int pages;
};

// Every Article opened from a menu, with its page count, as the inventory lists them: the
// section's letter is its unit's name.
std::vector<ArticleItem> Articles() {
  std::vector<ArticleItem> items;
  for (const UnitInventory& unit : Inventory()) {
    const content::ContentUnit* compiled = nullptr;
    for (const content::ContentUnit* candidate : content::AllUnits()) {
      if (candidate->name == std::string_view(unit.name)) compiled = candidate;
    }
    for (std::size_t i = 0; i < unit.pageCounts.size(); ++i) {
      // Item letters run on from the unit's first: with firstItem 'A', index 2 is item 'C'.
      items.push_back({unit.name[0], static_cast<char>(unit.firstItem + static_cast<int>(i)),
                       compiled, static_cast<int>(i), unit.pageCounts[i]});
    }
  }
  return items;
}

TEST(Catalogue, EveryArticlePagesThroughWithDAndReturnsToItsMenu) {
  const std::vector<ArticleItem> articles = Articles();
  ASSERT_EQ(articles.size(), 25u);
  bool lower = false;
  for (const ArticleItem& a : articles) {
    ASSERT_NE(a.unit, nullptr) << a.section;
    lower = !lower;  // alternate the case of the letters
    const char section = lower ? static_cast<char>(a.section - 'A' + 'a') : a.section;
    const char item = lower ? static_cast<char>(a.item - 'A' + 'a') : a.item;
    // An article of 2 pages in section E, item A, gives "eadd", ESC, "i". Those 6 keys meet 6
    // waits: Page One, the menu, page 1, page 2, the menu again, Page One again. That is the page
    // count plus 4.
    const std::string keys = std::string{section, item} + std::string(a.pages, 'd') + "\x1b" + "i";
    auto result = RunQuiet(Keys(keys));
    const std::string where = std::string{a.section, '/', a.item};
    ASSERT_EQ(result.waits.size(), static_cast<std::size_t>(a.pages) + 4) << where;
    const content::Article& article = a.unit->articles[static_cast<std::size_t>(a.article)];
    // The loop below indexes article.pages by the inventory's count, so the two counts must agree
    // first.
    ASSERT_EQ(article.count, a.pages) << where;
    // The menu, then the clear-screen text and the first page with its prompt.
    EXPECT_EQ(Between(result, 0, 1), WithLineFeed(a.unit->menu)) << where;
    // Compares only the beginning, since the prompt follows the page: 4 bytes of clear-screen, the
    // page's text and 1 line feed. A page of 100 bytes compares 105.
    EXPECT_EQ(Between(result, 1, 2).substr(0, 4 + std::string(article.pages[0]).size() + 1),
              "\x1b[2J" + WithLineFeed(article.pages[0]))
        << where;
    // Index 1 is the second page, written between waits 2 and 3. No clear-screen text is expected
    // in front of it.
    for (int page = 1; page < a.pages; ++page) {
      EXPECT_EQ(
          Between(result, 1 + page, 2 + page).substr(0, std::string(article.pages[page]).size()),
          article.pages[page])
          << where << " page " << page;
    }
    // D on the last page leaves the article: the menu is written again, then ESC goes home.
    EXPECT_EQ(Between(result, 1 + a.pages, 2 + a.pages), WithLineFeed(a.unit->menu)) << where;
    EXPECT_EQ(Between(result, 2 + a.pages, 3 + a.pages), WithLineFeed(content::kPageOneScreen))
        << where;
  }
}

TEST(Catalogue, EveryAdvertisementShowsUntilAKeyThenTheMenuAgain) {
  const char letters[] = "ABCDEFGHJK";
  for (int i = 0; i < 10; ++i) {
    // F1 must close the advertisement like an ordinary key, though in a menu it opens the help.
    // Both closers use up one wait, hence 5 waits for either script.
    for (const std::string& closer : {std::string("x"), kF1}) {
      auto result = RunQuiet(Keys(std::string("b") + letters[i] + closer + "ri"));
      ASSERT_EQ(result.waits.size(), 5u) << letters[i];
      EXPECT_EQ(Between(result, 1, 2),
                WithLineFeed(content::kUnitB.others[static_cast<std::size_t>(i)]))
          << letters[i];
      EXPECT_EQ(Between(result, 2, 3), WithLineFeed(content::kUnitB.menu)) << letters[i];
    }
  }
}

TEST(Catalogue, TheRecipeSubMenuShowsItsNoticesAndEscapeGoesBackOneLevel) {
  // The digits are the keys that close the notices. With "fa", ten keys for five notices, two ESC
  // and the "i", the script has 15 keys and so 15 waits.
  auto result =
      RunQuiet(Keys("fa"
                    "a1b2c3d4e5"
                    "\x1b"
                    "\x1b"
                    "i"));
  ASSERT_EQ(result.waits.size(), 15u);
  EXPECT_EQ(Between(result, 1, 2), WithLineFeed(content::kUnitFA.menu));
  for (int i = 0; i < 5; ++i) {
    // Each notice takes two waits. Notice 0 lies between waits 2 and 3 and the menu after it
    // between 3 and 4; notice 4 lies between 10 and 11, which leaves wait 12 for the first ESC.
    EXPECT_EQ(Between(result, 2 + 2 * i, 3 + 2 * i),
              WithLineFeed(content::kUnitFA.others[static_cast<std::size_t>(i)]));
    EXPECT_EQ(Between(result, 3 + 2 * i, 4 + 2 * i), WithLineFeed(content::kUnitFA.menu));
  }
  EXPECT_EQ(Between(result, 12, 13), WithLineFeed(content::kUnitF.menu));
  EXPECT_EQ(Between(result, 13, 14), WithLineFeed(content::kPageOneScreen));
}

TEST(Catalogue, ReturnKeysAndTheReservedLetters) {
  // R in section R's menu returns to Page One; a second R opens section R again.
  auto again = RunQuiet(Keys("rrri"));
  EXPECT_EQ(Between(again, 1, 2), WithLineFeed(content::kPageOneScreen));
  EXPECT_EQ(Between(again, 2, 3), WithLineFeed(content::kUnitR.menu));
  // I in section B is not an advertisement: the program ends at once.
  auto instant = RunQuiet(Keys("bi"));
  EXPECT_TRUE(instant.exited);
  // The program must end by itself, not because the script ran out of keys.
  EXPECT_FALSE(instant.inputEnded);
  EXPECT_EQ(Between(instant, 1, 2), "");
  // Q in a menu and in the sub-menu: the closing screens, then the end, with nothing between.
  for (const char* keys : {"eq1", "faQ1"}) {
    auto quit = RunQuiet(Keys(keys));
    EXPECT_TRUE(quit.exited) << keys;
    EXPECT_EQ(quit.status, 0);
    // Only the tail is compared: the reset sequence and its line feed must be the last bytes
    // written.
    EXPECT_EQ(quit.output.substr(quit.output.size() -
                                 std::string(content::kClosingResetSequence).size() - 1),
              WithLineFeed(content::kClosingResetSequence))
        << keys;
  }
}

TEST(Catalogue, LettersThatNameNoItemWriteNothing) {
  struct Case {
    const char* keys;
  } cases[] = {{"edxyz"}, {"vdefg"}, {"fghz"}, {"sgxz"}, {"blmz"},
               {"hdez"},  {"rez"},   {"wdez"}, {"fazfg"}};
  for (const Case& c : cases) {
    const std::string keys = c.keys;
    auto result = RunQuiet(Keys(keys + "i"));
    // The menu under test is at wait 1 after one letter ("edxyz") and at wait 2 after "fa"
    // ("fazfg"). Of these scripts only the last has an 'a', at position 1.
    const std::size_t opened = keys.rfind('a') == 1 ? 2 : 1;  // inside F's sub-menu after "fa"
    // The whole output must be no longer than it was at the menu's wait, so the closing "i" may
    // not write anything either.
    EXPECT_EQ(result.output.size(), result.waits[opened].outputSize) << c.keys;
  }
}

TEST(Catalogue, F1InAMenuShowsTheReaderHelpAndF2DoesNothing) {
  for (const char* section : {"e", "b", "fa"}) {
    auto result = RunScenario(Keys(".." + std::string(section) + kF1 + "x" + kF2 + "i"), [] {
      const char* argv[] = {"quillwire", "-"};
      shell::RunMagazine(2, argv);
    });
    // Two dots and the section's keys come before the menu: "e" puts it at wait 3, "fa" at wait 4.
    // The help is then one wait later, the restored menu two, and the wait after F2 three.
    const std::size_t menuWait = 2 + std::string(section).size();
    ASSERT_GE(result.waits.size(), menuWait + 4) << section;
    EXPECT_NE(RowText(result.waits[menuWait + 1].model, 5).find("Quillwire Help!"),
              std::string::npos)
        << section;
    EXPECT_TRUE(testing_support::SameScreen(result.waits[menuWait].model,
                                            result.waits[menuWait + 2].model));
    // This spans the help as well as F2: showing and removing the help changes the screen model
    // but must add no bytes to the output.
    EXPECT_EQ(result.waits[menuWait + 3].outputSize, result.waits[menuWait].outputSize) << section;
  }
}

TEST(Catalogue, SectionsNAndAOpenTheirArticleAndF2ShowsTheNotice) {
  for (const char* section : {"n", "a"}) {
    auto result = RunScenario(Keys(".." + std::string(section) + "d" + kF2 + "x" + kEsc + "i"), [] {
      const char* argv[] = {"quillwire", "-"};
      shell::RunMagazine(2, argv);
    });
    const content::ContentUnit& unit = *section == 'n' ? content::kUnitN : content::kUnitA;
    // Two dots, the section, D, F2, x, ESC and "i" are 8 keys. The section letter opens the
    // article directly, with no menu wait between, so its first page is already there at wait 3.
    ASSERT_EQ(result.waits.size(), 8u) << section;
    EXPECT_EQ(Between(result, 2, 3).substr(0, std::string(unit.uncountedArticles[0][0]).size()),
              unit.uncountedArticles[0][0]);
    EXPECT_NE(RowText(result.waits[5].model, 9).find("Announcement and"), std::string::npos);
    // Closing the notice writes the article from its first page again, even though D was pressed
    // before F2.
    EXPECT_EQ(Between(result, 5, 6).substr(0, std::string(unit.uncountedArticles[0][0]).size()),
              unit.uncountedArticles[0][0]);
    // There is no menu to go back to, so ESC leads straight to Page One.
    EXPECT_EQ(Between(result, 6, 7), WithLineFeed(content::kPageOneScreen));
  }
}

}  // namespace
