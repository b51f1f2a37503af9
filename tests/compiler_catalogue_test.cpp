// The catalogue the compiler reads from an issue folder: Page One's index and each section's
// index.txt. Small issues written here by hand: an article added with its index line and its
// menu line opens from the generated tables; without the menu line the build stops naming the
// menu's file; index lines that make no sense are refused where they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/catalogue.h"
#include "compiler/generate.h"
#include "compiler/issue.h"

namespace {

namespace fs = std::filesystem;

// Page One's frame is left out: a menu here is the box of its items.
std::string MenuArt(const std::vector<std::string>& rows) {
  // The empty line after "picture:" is row 1, which a framed screen may not draw in, so the items
  // start in row 2. The legend has to define w because "clear:" names it.
  std::string art =
      "kind: framed\nclear: w\nend: 23\nlegend:\nw = light grey on black\npicture:\n\n";
  for (const std::string& row : rows) art += "    " + row + "\n";
  return art + "colours:\n";
}

std::string Pages(int pages) {
  std::string text;
  for (int p = 1; p <= pages; ++p) {
    // A page break is a form feed alone on its line. Pages(2) gives "Page 1 of 2.", the form feed
    // line, then "Page 2 of 2.", and the text ends with a line feed, without which an article is
    // refused.
    if (p > 1) text += "\f\n";
    text += "Page " + std::to_string(p) + " of " + std::to_string(pages) + ".\n";
  }
  return text;
}

// Starts each test from a small issue that compiles. A test overwrites or adds files with Write,
// compiles with Errors, and only after a compile without errors may it look into issue_ or call
// Generated.
class IndexedIssue : public testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time in folders of
    // their own.
    dir_ =
        fs::temp_directory_path() / ("qwc_catalogue_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run could hold files that no index names, and these would be
    // reported as errors.
    fs::remove_all(dir_);
    // One section, E, with two articles; the shell and the closing are made up (a draft build).
    Write("shell/index.txt", "# Page One\nE menu e \"Editor's Corner\"\n");
    // The page counts must match the files written below, and the menu must show both titles
    // beside their letters.
    Write("e/index.txt", "A article 2 \"The First\"\nB article 1 \"The Second\"\n");
    Write("e/a.txt", Pages(2));
    Write("e/b.txt", Pages(1));
    Write("e/menu.art", MenuArt({"Editor's Corner", "<A> The First", "<B> The Second"}));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file if it exists and makes its folder if needed. The stream is a
  // temporary, closed at the end of the statement, so the text is on disk before the next compile.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }
  // The messages, with the scratch folder's path cut to "issue/".
  std::string Errors() {
    // Each call compiles the folder as it is now, with fresh diagnostics, and replaces issue_,
    // which is empty after a refused build. The option is the draft build, where missing content
    // files get placeholders.
    qwc::Diagnostics d;
    issue_ = qwc::CompileIssue(dir_, qwc::CompileOptions{true}, d);
    std::string text = d.Text();
    const std::string prefix = dir_.string() + "/";
    // Replaces the folder's path wherever it occurs, so the expected messages can be written out
    // in full. The search can start from the beginning each time because the replacement does not
    // contain the path.
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) {
      text.replace(at, prefix.size(), "issue/");
    }
    return text;
  }
  // Needs a successful Errors() first, since issue_ is dereferenced. An unknown path records a
  // failure and gives an empty text, so the caller's own search fails too instead of stopping the
  // test run.
  std::string Generated(const std::string& path) {
    for (const qwc::GeneratedFile& f : qwc::GenerateSources(*issue_, true)) {
      if (f.path == path) return f.text;
    }
    ADD_FAILURE() << "no " << path;
    return "";
  }

  fs::path dir_;
  std::optional<qwc::CompiledIssue> issue_;
};

TEST_F(IndexedIssue, AnArticleAddedWithItsIndexLineAndMenuLineOpensFromTheMenu) {
  Write("e/c.txt", Pages(3));
  Write("e/index.txt",
        "A article 2 \"The First\"\nB article 1 \"The Second\"\nC article 3 \"The Third\"\n");
  Write("e/menu.art",
        MenuArt({"Editor's Corner", "<A> The First", "<B> The Second", "<C> The Third"}));
  ASSERT_EQ(Errors(), "");
  ASSERT_EQ(issue_->units.size(), 3u);  // shell, E, closing
  const qwc::CompiledUnit& e = issue_->units[1];
  ASSERT_EQ(e.articles.size(), 3u);
  // The compiled item keeps its letter in lower case; the generated table below has it in upper
  // case.
  EXPECT_EQ(e.articles[2].item, 'c');
  ASSERT_EQ(e.articles[2].pages.size(), 3u);
  // The clear-screen bytes are put in front by the compiler; e/c.txt does not hold them.
  EXPECT_EQ(e.articles[2].pages[2].bytes, "\x1b[2JPage 3 of 3.\n");
  const std::string unit = Generated("content/unit_e.cpp");
  // A row joins the letter to its article by position: the third index line becomes &kArticles[2]
  // with kClear3. A wrong position would open another article under the right letter.
  EXPECT_NE(
      unit.find("constexpr MenuItem kItems[] = {\n"
                "    {'A', ItemAction::OpenArticle, &kArticles[0], kClear1, nullptr, nullptr},\n"
                "    {'B', ItemAction::OpenArticle, &kArticles[1], kClear2, nullptr, nullptr},\n"
                "    {'C', ItemAction::OpenArticle, &kArticles[2], kClear3, nullptr, nullptr},\n"
                "};\n"),
      std::string::npos)
      << unit;
  // The 3 is the page count of the new article.
  EXPECT_NE(unit.find("    {kTableC, 3},\n"), std::string::npos);
  EXPECT_NE(unit.find("constinit const Menu kMenuE{kMenu, kItems};\n"), std::string::npos);
  EXPECT_NE(Generated("content/unit_shell.cpp").find("    {'E', &kMenuE, nullptr},\n"),
            std::string::npos);
  EXPECT_NE(Generated("content/units.h")
                .find("extern const ContentUnit kShellUnit, kUnitE, "
                      "kClosingUnit;\n"),
            std::string::npos);
}

TEST_F(IndexedIssue, AMenuThatDoesNotShowAnIndexLineStopsTheBuildNamingItsFile) {
  Write("e/c.txt", Pages(3));
  Write("e/index.txt",
        "A article 2 \"The First\"\nB article 1 \"The Second\"\nC article 3 \"The Third\"\n");
  EXPECT_EQ(Errors(),
            "issue/e/menu.art: error: section E menu: the menu does not show item C \"The Third\" "
            "of e/index.txt line 3 (as \"<C> The Third\")\n");
  EXPECT_FALSE(issue_);
  // Shown in another row, or with another title, is not shown either.
  Write("e/menu.art", MenuArt({"<A> The First", "<B> The Second", "<C>", "The Third"}));
  EXPECT_NE(Errors().find("issue/e/menu.art: error: section E menu: the menu does not show item "
                          "C"),
            std::string::npos);
}

TEST_F(IndexedIssue, AFileNoIndexNamesIsRefused) {
  Write("e/c.txt", Pages(3));  // the article, without its index line
  Write("x/menu.art", MenuArt({"<A> Lost"}));
  // Both files are reported in one build, the article in a known folder and the menu in a folder
  // that no index mentions.
  EXPECT_EQ(Errors(),
            "issue/e/c.txt: error: the catalogue: no index names this file (each section's "
            "index.txt lists its items, and shell/index.txt the sections)\n"
            "issue/x/menu.art: error: the catalogue: no index names this file (each section's "
            "index.txt lists its items, and shell/index.txt the sections)\n");
  fs::remove(dir_ / "e/c.txt");
  fs::remove_all(dir_ / "x");
  // With the two files gone the issue compiles again, and a README.md beside the folders is not
  // taken for content.
  Write("README.md", "Notes are not content.\n");
  EXPECT_EQ(Errors(), "");
}

TEST_F(IndexedIssue, EveryKindOfItemBecomesItsRow) {
  Write("shell/index.txt",
        "E menu e \"Editor's Corner\"\nB menu b \"Ads\"\nN pictures n 2 \"Sablecove News\"\n");
  // The flag "unlisted" lets D be missing from the menu written below, and D may follow B
  // directly: letters must rise but may leave gaps.
  Write("e/index.txt",
        "A menu ea \"Recipes\"\nB article 1 \"The Second\"\nD article 1 notice-page unlisted\n");
  // Text after the title is allowed: the row "<A> Recipes (soon)" still shows "<A> Recipes".
  Write("e/menu.art", MenuArt({"<A> Recipes (soon)", "<B> The Second"}));
  Write("ea/index.txt", "A notice \"Chowder\"\nB notice \"Cocoa\"\n");
  Write("b/index.txt", "A advert \"First Board\"\nJ advert \"Last Board\"\n");
  // A is now a sub-menu, so no index names e/a.txt any more and it would be refused.
  fs::remove(dir_ / "e/a.txt");
  ASSERT_EQ(Errors(), "");
  std::vector<std::string> names;
  for (const qwc::CompiledUnit& unit : issue_->units) names.push_back(unit.plan->name);
  // A sub-menu's unit comes right after the unit that opens it, so EA stands between E and B
  // rather than after N.
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "E", "EA", "B", "N", "closing"}));
  // A menu section fills the second field and a pictures section the third; the other field is
  // null.
  EXPECT_NE(Generated("content/unit_shell.cpp")
                .find("constexpr Section kSections[] = {\n    {'E', &kMenuE, nullptr},\n"
                      "    {'B', &kMenuB, nullptr},\n    {'N', nullptr, &kArticleN},\n};\n"),
            std::string::npos);
  const std::string e = Generated("content/unit_e.cpp");
  // Articles are numbered among themselves, not by letter: A is a sub-menu, so B gets kArticles[0]
  // and D gets kArticles[1].
  EXPECT_NE(
      e.find("    {'A', ItemAction::RunSubMenu, nullptr, nullptr, nullptr, &kMenuEA},\n"
             "    {'B', ItemAction::OpenArticle, &kArticles[0], kClear1, nullptr, nullptr},\n"
             "    {'D', ItemAction::OpenArticle, &kArticles[1], kClear2, nullptr, nullptr},\n"),
      std::string::npos)
      << e;
  EXPECT_NE(Generated("content/unit_ea.cpp")
                .find("    {'A', ItemAction::ShowScreen, nullptr, nullptr, kOther1, nullptr},\n"
                      "    {'B', ItemAction::ShowScreen, nullptr, nullptr, kOther2, nullptr},\n"),
            std::string::npos);
  // Screens are numbered in index order too: J is the second advert listed, so it gets kOther2
  // whatever its letter.
  EXPECT_NE(Generated("content/unit_b.cpp")
                .find("    {'J', ItemAction::ShowScreen, nullptr, nullptr, kOther2, nullptr},\n"),
            std::string::npos);
  EXPECT_NE(Generated("content/unit_n.cpp")
                .find("constinit const Article kArticleN{PageTable(kPictureTable1), 2};\n"),
            std::string::npos);
  // Unit 1 is E and its article 1 is item D. No e/d.txt was written, so the draft build fills the
  // page with the text that notice-page requires.
  EXPECT_EQ(issue_->units[1].articles[1].pages[0].bytes, qwc::kNoticeText);  // the placeholder
}

TEST_F(IndexedIssue, IndexLinesThatMakeNoSenseAreRefusedWhereTheyAre) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"C article 3", "the item needs its title as the menu shows it, in quotes"},
      {"c article 3 \"Lower\"", "an item begins with its upper-case letter, not \"c\""},
      {"R article 3 \"Kept\"", "the letter R is kept for the menu's own keys (RQI)"},
      {"I advert \"Kept\"", "the letter I is kept for the menu's own keys (RQI)"},
      {"A article 3 \"Again\"",
       "the letter A does not follow B: items run in alphabetical "
       "order, each letter once"},
      {"C article 0 \"None\"", "the page count is a number from 1 to 999"},
      {"C article \"No count\"", "\"article\" needs 1 more word(s)"},
      {"C chapter 3 \"What\"",
       "an item is \"article <pages>\", \"advert\", \"notice\" or \"menu <folder>\""},
      {"C pictures c 3 \"Here\"",
       "an item is \"article <pages>\", \"advert\", \"notice\" or \"menu <folder>\""},
      {"C article 3 shiny \"Flag\"", "\"shiny\" is not a flag of this item"},
      {"C advert wide \"Flag\"", "\"wide\" is not a flag of this item"},
      {"C article 3 notice-page \"One\"", "\"notice-page\" is for an Article of one page"},
      {"C article 3 \"A title that is far too long for a menu\"",
       "the title is 39 characters long; a title holds at most 30"},
      {"C article 3 \"Open", "the title has no closing quote"},
      {"C article 3 \"Closed\" and more", "the quoted title ends the line"},
      {"C article 3\t\"Tab\"", "the line holds a tab, carriage return or other control character"},
      {"C menu e \"Twice\"", "the folder e already belongs to another unit"},
      {"C menu Sub \"Case\"", "\"Sub\" is not a folder name: lower-case letters, at most 8"},
      {"   \"Only a title\"", "the line holds a title and no item before it"},
  };
  for (const Case& c : cases) {
    Write("e/index.txt",
          "A article 2 \"The First\"\nB article 1 \"The Second\"\n" + std::string(c.line) + "\n");
    const std::string errors = Errors();
    EXPECT_EQ(errors.rfind("issue/e/index.txt:3:", 0), 0u) << c.line << "\n" << errors;
    EXPECT_NE(errors.find(c.want), std::string::npos) << c.line << "\n" << errors;
    EXPECT_FALSE(issue_) << c.line;
  }
}

TEST_F(IndexedIssue, PageOneRowsAreCheckedToo) {
  struct Case {
    const char* index;
    // Page One has rules of its own. It keeps only Q and I, so a section may be called R; its
    // letters need not be in alphabetical order, but none may come twice; and a pictures section
    // holds at most 99 pages, where an article may have 999.
    const char* want;
  } cases[] = {
      {"Q menu e \"Quit\"",
       "issue/shell/index.txt:1:1: error: Page One index: the letter Q is "
       "kept for the menu's own keys (QI)"},
      {"E menu e \"One\"\nE menu f \"Two\"",
       "issue/shell/index.txt:2:1: error: Page One index: the letter E is taken"},
      {"E article 3 \"Here\"",
       "issue/shell/index.txt:1: error: Page One index: a Page One "
       "section is \"menu <folder>\" or \"pictures <folder> <pages>\""},
      {"E menu shell \"Here\"",
       "issue/shell/index.txt:1: error: Page One index: the folder shell "
       "already belongs to another unit"},
      {"E menu e/f \"Here\"",
       "issue/shell/index.txt:1: error: Page One index: \"e/f\" is not a "
       "folder name: lower-case letters, at most 8"},
      {"N pictures n 0 \"News\"",
       "issue/shell/index.txt:1: error: Page One index: the page count is a number from 1 to 99"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "f");
    Write("shell/index.txt", std::string(c.index) + "\n");
    // The message may stand anywhere in the report, because a changed Page One index can bring
    // further errors, such as files in e/ that no index names now.
    EXPECT_NE(Errors().find(c.want), std::string::npos) << c.index << "\n" << Errors();
    EXPECT_FALSE(issue_);
  }
  // Page One's index is not made up even in a draft build: without it there is no list of sections
  // to build from.
  fs::remove(dir_ / "shell/index.txt");
  EXPECT_EQ(
      Errors().rfind("issue/shell/index.txt: error: Page One index: the file is missing\n", 0), 0u);
}

}  // namespace
