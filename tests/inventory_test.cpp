// The compiled issue held to its inventory: the units and what each holds, the Screen counts,
// the irregular pages, the unit sizes, and the form of every Screen drawn in the console model.
#include "support/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/encoding.h"
#include "console/screen_model.h"
#include "content/issue_index.h"
#include "content/units.h"
#include "support/screens.h"

namespace {

using content::ContentUnit;
using content::Screen;

// The clear is four bytes long, and later tests rely on that by skipping it with substr(4) or
// searching from offset 4.
constexpr std::string_view kClear = "\x1b[2J";
// The five newlines leave the cursor on row 6, which the drawing test expects of a notice. The 76
// bytes checked below are 4 for the clear, 15 and 48 for the sentences, 4 for the sign-off and 5
// newlines.
constexpr std::string_view kNotice =
    "\x1b[2JNot this month!\n\nCheck back here next month to see what we'll do!\n\n.ed.\n";

using testing_support::Inventory;
using testing_support::UnitInventory;

// An unknown name records a failure but does not stop the test. The shell unit is returned just to
// give the caller a valid reference, so checks that follow run against the wrong unit and may fail
// too.
const ContentUnit& Unit(std::string_view name) {
  for (const ContentUnit* unit : content::AllUnits()) {
    if (unit->name == name) return *unit;
  }
  ADD_FAILURE() << "no unit " << name;
  return content::kShellUnit;
}

// Every Screen of a unit, in its data order.
std::vector<Screen> ScreensOf(const ContentUnit& unit) {
  // The order is menu, counted pages, uncounted pages, others, clears. A missing menu adds no
  // entry, and repeats are kept, which NoScreenIsShared needs in order to see a Screen listed
  // twice.
  std::vector<Screen> out;
  if (unit.menu != nullptr) out.push_back(unit.menu);
  for (const content::Article& a : unit.articles)
    out.insert(out.end(), a.pages.begin(), a.pages.end());
  for (const content::PageTable& t : unit.uncountedArticles)
    out.insert(out.end(), t.begin(), t.end());
  out.insert(out.end(), unit.others.begin(), unit.others.end());
  out.insert(out.end(), unit.clears.begin(), unit.clears.end());
  return out;
}

// Screens with their NULs, 4 bytes per page-table entry, 2 per stored count.
std::size_t UnitBytes(const ContentUnit& unit) {
  // The sizes 4 and 2 are fixed and not taken from sizeof, so the sum is the same on 32-bit and
  // 64-bit hosts. A counted Article of three pages adds 3 * 4 + 2 = 14 bytes to its texts; a
  // picture table of three adds 12.
  std::size_t total = 0;
  for (Screen s : ScreensOf(unit)) total += std::strlen(s) + 1;
  for (const content::Article& a : unit.articles) total += 4 * a.pages.size() + 2;
  for (const content::PageTable& t : unit.uncountedArticles) total += 4 * t.size();
  return total;
}

bool UnitComplete(const ContentUnit& unit) {
  for (const content::IndexedUnit& indexed : content::IssueIndex()) {
    if (indexed.unit == &unit) return indexed.complete;
  }
  return false;
}

console::ScreenModel Draw(std::string_view bytes) {
  console::ScreenModel model;
  console::ResetModel(model);
  console::Interpret(model, bytes);
  return model;
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
// The size check must come first: for a text shorter than the ending, the unsigned subtraction
// would wrap and substr would throw.
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

TEST(Inventory, ThirteenUnitsInOrder) {
  const auto units = content::AllUnits();
  ASSERT_EQ(units.size(), 13u);
  const ContentUnit* const want[] = {&content::kShellUnit,  &content::kUnitE,  &content::kUnitV,
                                     &content::kUnitF,      &content::kUnitFA, &content::kUnitS,
                                     &content::kUnitB,      &content::kUnitH,  &content::kUnitR,
                                     &content::kUnitW,      &content::kUnitN,  &content::kUnitA,
                                     &content::kClosingUnit};
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(units[i], want[i]) << i;
    EXPECT_EQ(units[i]->name, Inventory()[i].name);
  }
  ASSERT_EQ(content::IssueIndex().size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(content::IssueIndex()[i].unit, units[i]);
    EXPECT_EQ(content::IssueIndex()[i].screens.size(), ScreensOf(*units[i]).size());
  }
}

TEST(Inventory, EachUnitHoldsWhatItShould) {
  for (const UnitInventory& want : Inventory()) {
    SCOPED_TRACE(want.name);
    const ContentUnit& unit = Unit(want.name);
    EXPECT_EQ(unit.menu != nullptr, want.menu);
    ASSERT_EQ(unit.articles.size(), want.pageCounts.size());
    for (std::size_t i = 0; i < unit.articles.size(); ++i) {
      // The count is stored apart from the page table, so it is held both to the inventory and to
      // the table's real length. A page added without raising the count fails the second check.
      EXPECT_EQ(unit.articles[i].count, want.pageCounts[i]) << "article " << i;
      EXPECT_EQ(static_cast<std::size_t>(unit.articles[i].count), unit.articles[i].pages.size());
    }
    if (want.pictures > 0) {
      ASSERT_EQ(unit.uncountedArticles.size(), 1u);
      EXPECT_EQ(unit.uncountedArticles[0].size(), static_cast<std::size_t>(want.pictures));
    } else {
      EXPECT_TRUE(unit.uncountedArticles.empty());
    }
    EXPECT_EQ(unit.others.size(), static_cast<std::size_t>(want.others));
    ASSERT_EQ(unit.clears.size(), want.pageCounts.size());  // one per counted Article
    for (Screen clear : unit.clears) EXPECT_EQ(std::string_view(clear), kClear);
  }
}

TEST(Inventory, TotalsOfTheIssue) {
  std::size_t screens = 0, articles = 0, pages = 0, textPages = 0, picturePages = 0, menus = 0,
              clears = 0;
  for (const ContentUnit* unit : content::AllUnits()) {
    screens += ScreensOf(*unit).size();
    menus += unit->menu != nullptr ? 1 : 0;
    articles += unit->articles.size() + unit->uncountedArticles.size();
    for (const content::Article& a : unit->articles) textPages += a.pages.size();
    for (const content::PageTable& t : unit->uncountedArticles) picturePages += t.size();
    clears += unit->clears.size();
  }
  pages = textPages + picturePages;
  // The totals depend on each other. 247 text pages and 9 picture pages make 256; 10 menus, 25
  // clears and 22 others bring that to 313. The 22 are 10 in B, 5 in FA, 3 in the shell and 4 in
  // the closing unit. The 27 Articles are 25 counted ones and 2 picture tables. Adding one page
  // therefore changes several numbers here.
  EXPECT_EQ(screens, 313u);
  EXPECT_EQ(articles, 27u);
  EXPECT_EQ(pages, 256u);
  EXPECT_EQ(textPages, 247u);
  EXPECT_EQ(picturePages, 9u);
  EXPECT_EQ(menus, 10u);
  EXPECT_EQ(clears, 25u);
  EXPECT_EQ(content::kUnitB.others.size(), 10u);  // advertisements
  EXPECT_EQ(content::kUnitFA.others.size(), 5u);  // notices

  // The Screens the shell and the closing show by name.
  const auto& shell = content::kShellUnit.others;
  ASSERT_EQ(shell.size(), 3u);
  // These checks compare addresses: the unit must hold the named object itself, not an equal text.
  // The reset sequences are compared again below as string_view, because there the bytes matter.
  EXPECT_EQ(shell[0], content::kIntroScreen);
  EXPECT_EQ(shell[1], content::kMastheadScreen);
  EXPECT_EQ(shell[2], content::kShellResetSequence);
  EXPECT_EQ(content::kShellUnit.menu, content::kPageOneScreen);
  const auto& closing = content::kClosingUnit.others;
  ASSERT_EQ(closing.size(), 4u);
  EXPECT_EQ(closing[0], content::kQuoteScreen);
  EXPECT_EQ(closing[1], content::kBoardScreen);
  EXPECT_EQ(closing[2], content::kFarewellScreen);
  EXPECT_EQ(closing[3], content::kClosingResetSequence);
  EXPECT_EQ(std::string_view(content::kShellResetSequence), "\x1b[0;m");
  EXPECT_EQ(std::string_view(content::kClosingResetSequence), "\x1b[0;m");
}

TEST(Inventory, NoScreenIsShared) {
  std::vector<Screen> all;
  for (const ContentUnit* unit : content::AllUnits()) {
    for (Screen s : ScreensOf(*unit)) all.push_back(s);
  }
  ASSERT_EQ(all.size(), 313u);
  // After sorting by address, comparing each Screen with its successor is enough to find a repeat
  // or an overlap anywhere. std::less<> gives a total order even for pointers into different
  // arrays, which a plain < does not promise.
  std::sort(all.begin(), all.end(), std::less<>());
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    // Fatal, because strlen reads through the pointer next. Adding the length gives the address of
    // the closing NUL, and the next Screen must start beyond it, so a pointer listed twice fails
    // as well.
    ASSERT_NE(all[i], nullptr);
    // Distinct, and not overlapping either (no text stored inside another's tail).
    EXPECT_LT(all[i] + std::strlen(all[i]), all[i + 1]) << i;
  }
}

TEST(Inventory, EveryPageBeginsWithAClear) {
  for (const ContentUnit* unit : content::AllUnits()) {
    for (const content::Article& a : unit->articles) {
      for (Screen page : a.pages) EXPECT_TRUE(StartsWith(page, kClear)) << unit->name;
    }
    for (const content::PageTable& t : unit->uncountedArticles) {
      for (Screen page : t) EXPECT_TRUE(StartsWith(page, kClear)) << unit->name;
    }
  }
}

TEST(Inventory, TheIrregularPages) {
  // Exactly two empty pages: the last of V/C and of S/A.
  std::vector<std::string> empty;
  std::vector<std::string> onePage;
  int notices = 0;
  for (const ContentUnit* unit : content::AllUnits()) {
    for (std::size_t i = 0; i < unit->articles.size(); ++i) {
      const content::Article& a = unit->articles[i];
      // The letter comes from the position: index 2 in unit V gives "V/C". Pages are reported from
      // 1, so page index 24 appears as 25.
      const std::string name = std::string(unit->name) + "/" + static_cast<char>('A' + i);
      for (std::size_t p = 0; p < a.pages.size(); ++p) {
        if (std::string_view(a.pages[p]) == kClear)
          empty.push_back(name + " " + std::to_string(p + 1));
        if (std::string_view(a.pages[p]) == kNotice) ++notices;
      }
      if (a.count == 1) onePage.push_back(name);
    }
  }
  // (S's Articles are items A..F; F's first Article is item B, so F is not among these.)
  EXPECT_EQ(empty, (std::vector<std::string>{"V/C 25", "S/A 6"}));
  EXPECT_EQ(onePage, (std::vector<std::string>{"S/C", "S/D", "S/E", "S/F", "R/D"}));
  for (Screen notice : content::kUnitFA.others) {
    EXPECT_EQ(std::string_view(notice), kNotice);
    ++notices;
  }
  // Five notices in FA, plus the single pages of S/F and R/D counted in the loop above.
  EXPECT_EQ(notices, 7);
  EXPECT_EQ(kNotice.size(), 76u);
  EXPECT_EQ(std::string_view(content::kUnitS.articles[5].pages[0]), kNotice);
  EXPECT_EQ(std::string_view(content::kUnitR.articles[3].pages[0]), kNotice);

  // S/D and S/E: one 70-byte text stored twice: two empty lines and a line of 63 characters.
  const std::string_view d = content::kUnitS.articles[3].pages[0];
  const std::string_view e = content::kUnitS.articles[4].pages[0];
  EXPECT_EQ(d, e);
  EXPECT_NE(content::kUnitS.articles[3].pages[0], content::kUnitS.articles[4].pages[0]);
  // Fatal, because the checks below read fixed offsets. The 70 bytes are 4 for the clear, 2
  // newlines, 63 characters starting at offset 6, and the closing newline.
  ASSERT_EQ(d.size(), 70u);
  EXPECT_TRUE(StartsWith(d, "\x1b[2J\n\n"));
  EXPECT_EQ(d.substr(6, 63).find('\n'), std::string_view::npos);
  EXPECT_EQ(d.back(), '\n');
}

TEST(Inventory, UnitSizes) {
  for (const UnitInventory& want : Inventory()) {
    const ContentUnit& unit = Unit(want.name);
    const std::size_t bytes = UnitBytes(unit);
    EXPECT_LT(bytes, 65536u) << want.name;
    // An incomplete unit still has to stay under the upper limit, but it is only reported against
    // its target, not held to it. Outside a draft build, being incomplete is itself the failure.
    if (!UnitComplete(unit)) {
      // Only a draft build gets here: the unit still holds placeholders.
      EXPECT_TRUE(content::kDraftContent) << want.name;
      std::printf("[ note     ] unit %s is not complete yet (%zu bytes, target %zu)\n", want.name,
                  bytes, want.target);
      continue;
    }
    const double ratio = static_cast<double>(bytes) / static_cast<double>(want.target);
    EXPECT_GE(ratio, 0.9) << want.name << ": " << bytes << " bytes, target " << want.target;
    EXPECT_LE(ratio, 1.1) << want.name << ": " << bytes << " bytes, target " << want.target;
  }
  EXPECT_EQ(std::strlen(content::kShellResetSequence) + 1, 6u);
}

// The forms of the Screens, drawn in the model.

void ExpectEncoding(Screen s, const std::string& what) {
  const auto problem = qwc::CheckEncoding(s);
  EXPECT_FALSE(problem) << what << ": " << (problem ? problem->message : "");
}

TEST(Inventory, EveryScreenKeepsToTheEncoding) {
  for (const content::IndexedUnit& unit : content::IssueIndex()) {
    for (const content::IndexedScreen& s : unit.screens)
      ExpectEncoding(s.screen, std::string(s.title));
  }
}

TEST(Inventory, FramedScreensDrawInsideRowsTwoToTwentyTwo) {
  // Ten menus and the four Screens added below make 14. The shell's page one is already among the
  // menus.
  std::vector<Screen> framed;
  for (const ContentUnit* unit : content::AllUnits()) {
    if (unit->menu != nullptr) framed.push_back(unit->menu);
  }
  framed.push_back(content::kMastheadScreen);
  framed.push_back(content::kQuoteScreen);
  framed.push_back(content::kBoardScreen);
  framed.push_back(content::kFarewellScreen);
  ASSERT_EQ(framed.size(), 14u);
  for (Screen s : framed) {
    const std::string_view bytes(s);
    ASSERT_TRUE(StartsWith(bytes, kClear));
    // Starting at 4 steps over the first clear. Between the two clears there must be exactly one
    // rendition sequence: an ESC in front, no second ESC, and an m at the end.
    const std::size_t second = bytes.find(kClear, 4);
    ASSERT_NE(second, std::string_view::npos);
    const std::string_view rendition = bytes.substr(4, second - 4);
    EXPECT_TRUE(rendition.size() >= 3 && rendition[0] == '\x1b' && rendition.back() == 'm' &&
                rendition.find('\x1b', 1) == std::string_view::npos)
        << testing::PrintToString(std::string(rendition));
    EXPECT_TRUE(EndsWith(bytes, "\x1b[23;1H\x1b[0m"));
    // The clear colour: what the screen is cleared in.
    const console::ScreenModel cleared = Draw(bytes.substr(0, second + 4));
    const console::Cell blank = console::CellAt(cleared, 1, 1);
    const console::ScreenModel model = Draw(bytes);
    // The rows outside the frame must still equal the sample cell taken right after the second
    // clear, so a drawing that strays above row 2 or below row 22 fails.
    for (int row : {1, 23, 24, 25}) {
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(console::CellAt(model, row, column), blank) << "row " << row;
      }
    }
    EXPECT_EQ(model.row, 23);
    EXPECT_EQ(model.column, 1);
    EXPECT_EQ(model.rendition, console::Rendition{});
  }
}

TEST(Inventory, TextPagesArePlainLines) {
  for (const ContentUnit* unit : content::AllUnits()) {
    for (const content::Article& a : unit->articles) {
      for (Screen page : a.pages) {
        const std::string_view bytes(page);
        const std::string_view body = bytes.substr(4);
        EXPECT_EQ(body.find('\x1b'), std::string_view::npos) << unit->name;
        const auto lines = std::count(body.begin(), body.end(), '\n');
        EXPECT_LE(lines, 22);
        // An empty page has no last byte for back() to read. On other pages the closing newline
        // also makes sure the last line is measured, since the loop below counts a line when it
        // meets its newline.
        if (!body.empty()) {
          EXPECT_EQ(body.back(), '\n');
        }
        // A line of 80 columns or more takes two rows; only V and W carry such lines.
        int rows = 0;
        int longest = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < body.size(); ++i) {
          if (body[i] != '\n') continue;
          const int width = static_cast<int>(i - start);
          longest = std::max(longest, width);
          rows += width >= 80 ? 2 : 1;
          start = i + 1;
        }
        const bool wide = unit->name == "V" || unit->name == "W";
        // The limit of 159 keeps a wide line to two rows: 80 characters already reach a second
        // row, and 160 would reach a third.
        EXPECT_LE(longest, wide ? 159 : 78) << unit->name;
        EXPECT_LE(rows, 25) << unit->name;
        const console::ScreenModel model = Draw(bytes);
        // Each row used moves the cursor down one from row 1, so 5 rows end on row 6 and an empty
        // page stays on row 1. At the bottom the screen scrolls instead, so 25 rows give 25 and
        // not 26.
        EXPECT_EQ(model.row, std::min(rows + 1, 25)) << unit->name;
        EXPECT_EQ(model.column, 1);
      }
    }
  }
}

TEST(Inventory, PicturesAdvertsNoticesAndTheIntroEndWhereTheyShould) {
  for (const ContentUnit* unit : {&content::kUnitN, &content::kUnitA}) {
    for (const content::PageTable& t : unit->uncountedArticles) {
      for (Screen s : t) {
        const console::ScreenModel m = Draw(s);
        EXPECT_GE(m.row, 22);
        EXPECT_LE(m.row, 24);
        EXPECT_EQ(m.column, 1);
        EXPECT_EQ(m.rendition, console::Rendition{});
      }
    }
  }
  for (Screen s : content::kUnitB.others) {
    EXPECT_TRUE(StartsWith(s, kClear));
    const console::ScreenModel m = Draw(s);
    EXPECT_GE(m.row, 10);
    EXPECT_LE(m.row, 25);
    EXPECT_EQ(m.column, 1);
  }
  for (Screen s : content::kUnitFA.others) {
    const console::ScreenModel m = Draw(s);
    EXPECT_EQ(m.row, 6);
    EXPECT_EQ(m.column, 1);
  }
  const std::string_view intro(content::kIntroScreen);
  EXPECT_TRUE(StartsWith(intro, "\x1b[2J\x1b[2J"));
  EXPECT_TRUE(EndsWith(intro, "\x1b[0m\n\n\n\n\n"));
  const console::ScreenModel m = Draw(intro);
  // The last five newlines bring the cursor here, so the drawing itself has to stop on row 19.
  EXPECT_EQ(m.row, 24);
  EXPECT_EQ(m.column, 1);
  EXPECT_EQ(m.rendition, console::Rendition{});
  // Every glyph of the intro is drawn alone and followed by at least one save.
  std::size_t glyphs = 0;
  const std::vector<std::string_view> pieces = testing_support::OutputPieces(intro);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // A piece that is neither an escape sequence nor a newline counts as a glyph. The bound is
    // tested before the next piece is read, so a glyph at the very end fails cleanly.
    if (pieces[i][0] != '\x1b' && pieces[i] != "\n") {
      ++glyphs;
      EXPECT_TRUE(i + 1 < pieces.size() && pieces[i + 1] == "\x1b[s") << "glyph " << glyphs;
    }
  }
  EXPECT_GT(glyphs, 0u);
  if (UnitComplete(content::kShellUnit)) {
    std::printf("[ note     ] IntroScreen: %zu bytes, %zu glyphs\n", intro.size(), glyphs);
  }
}

}  // namespace
