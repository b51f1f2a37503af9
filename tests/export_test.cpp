// Saving an article: the dialog, the plain-text conversion, the file, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "reader/article_export.h"
#include "reader/article_viewer.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;

const std::string kHeader =
    "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine\r\n\r\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// A fresh folder per test, so names typed in the dialog land somewhere known.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qw-export-XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir_;
};

// Writes the pages through PageWriter into a file named "out" and returns what the file holds.
std::string Converted(std::vector<std::string> pages) {
  auto result = RunScenario(Keys("out\r"), [&] {
    if (reader::SaveDialog() != 0) return;
    for (const std::string& page : pages) reader::PageWriter(page.c_str());
    reader::CloseSaveFile();
  });
  return ReadFile("out");
}

TEST_F(Export, PageWriterFollowsTheLineRules) {
  const std::string line85(85, 'x');
  const std::string line80(80, 'y');
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::string file;
  } cases[] = {
      {"TwoLines",
       {"\x1b[2J"
        "AB\nCD\n"},
       "AB\r\r\nCD\r\r\n"},
      {"FirstLineOf85",
       {"\x1b[2J" + line85 + "\n"},
       std::string(80, 'x') + "\r" + std::string(5, 'x') + "\r\r\n"},
      {"EightyAfterALineFeed",
       {"\x1b[2J"
        "a\n" +
        line80 + "\n"},
       "a\r\r\n" + std::string(79, 'y') + "\ry\r\r\n"},
      {"EmptyPageAddsNothing", {"\x1b[2J", "\x1b[2JZ\n"}, "Z\r\r\n"},
      {"SequencesDropped", {"\x1b[2J\x1b[1;33;44mHi\x1b[5;10Hthere\x1b[0m\n"}, "Hithere\r\r\n"},
      {"GlyphsCopied", {"\x1b[2J\xc4\xfe\xcd\n"}, "\xc4\xfe\xcd\r\r\n"},
      {"UnfinishedSequenceRunsToTheEnd", {"\x1b[2Jok\x1b[12;3"}, "ok"},
      {"PagesFollowEachOther",
       {"\x1b[2J"
        "one\n",
        "\x1b[2J"
        "two\n"},
       "one\r\r\ntwo\r\r\n"},
      {"LongLineBreaksAgainAfterEightyMore",
       {"\x1b[2J" + std::string(170, 'z')},
       std::string(80, 'z') + "\r" + std::string(80, 'z') + "\r" + std::string(10, 'z')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Converted(c.pages), kHeader + c.file) << c.name;
  }
}

TEST_F(Export, TypingXYBackspaceZNamesTheFileXZ) {
  auto result = RunScenario(Keys("XY" + kBackspace + "Z" + kEnter), [] {
    Report(reader::SaveDialog());
    reader::CloseSaveFile();
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(ReadFile("XZ"), kHeader);
  ASSERT_EQ(result.waits.size(), 5u);
  const console::ScreenModel& typed = result.waits[4].model;  // waiting for Enter
  EXPECT_EQ(RowText(typed, 11).substr(12, 42), "       XZ" + std::string(33, ' '));
  EXPECT_EQ(typed.row, 11);
  EXPECT_EQ(typed.column, 22);
  // The box: red frame, grey inside, black text; the prompt rows.
  EXPECT_EQ(console::CellAt(typed, 5, 12).colour, 0x47);
  EXPECT_EQ(console::CellAt(typed, 15, 55).colour, 0x47);
  EXPECT_EQ(console::CellAt(typed, 6, 13).colour, 0x70);
  EXPECT_EQ(RowText(typed, 8).substr(12, 29), "       Save this article as :");
  EXPECT_EQ(RowText(typed, 9).substr(12, 23), "       ( ESC to abort )");
  // Saved: the blinking message two rows under the name.
  EXPECT_EQ(RowText(result.final, 13).substr(12, 33), "    >>>>>Saving this article<<<<<");
  EXPECT_EQ(console::CellAt(result.final, 13, 17).colour, 0xf4);
}

TEST_F(Export, EnterAndBackspaceOnAnEmptyNameMoveOnlyTheCursor) {
  auto result = RunScenario(Keys(kEnter + "a" + kBackspace + kBackspace + "b" + kEnter), [] {
    Report(reader::SaveDialog());
    reader::CloseSaveFile();
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_TRUE(Exists("b"));
  // After the first Enter the cursor is at the start of the row.
  EXPECT_EQ(result.waits[1].model.column, 13);
  EXPECT_EQ(RowText(result.final, 11).substr(12, 1), "b");
}

TEST_F(Export, EscapeCancelsWhateverWasTyped) {
  auto result = RunScenario(Keys("notes" + kEsc), [] { Report(reader::SaveDialog()); });
  EXPECT_EQ(result.result, 1);
  EXPECT_FALSE(Exists("notes"));
}

TEST_F(Export, AnExistingFileIsReplaced) {
  { std::ofstream("old") << std::string(5000, 'q'); }
  Converted({"\x1b[2Jnew\n"});  // writes "out"; now the same into "old"
  auto result = RunScenario(Keys("old\r"), [] {
    reader::SaveDialog();
    reader::PageWriter("\x1b[2Jnew\n");
    reader::CloseSaveFile();
  });
  EXPECT_EQ(ReadFile("old"), kHeader + "new\r\r\n");
}

TEST_F(Export, ANameThatCannotBeOpenedIsReportedAndNothingIsLeftOpen) {
  auto result = RunScenario(Keys("nodir/x.txt\r!"), [] { Report(reader::SaveDialog()); });
  EXPECT_EQ(result.result, 1);
  ASSERT_EQ(result.waits.size(), 13u);  // 11 characters, Enter, and the key after the message
  const console::ScreenModel& shown = result.waits.back().model;
  EXPECT_EQ(RowText(shown, 12).substr(12, 27), "  Sorry, Quillwire Magazine");
  EXPECT_EQ(RowText(shown, 13).substr(12, 25), "  cannot open nodir/x.txt");
}

TEST_F(Export, AThirtyFiveCharacterNameFillsTheRowAndPushesTheMessageDown) {
  const std::string name(35, 'n');
  auto result = RunScenario(Keys(name + "\r"), [] {
    Report(reader::SaveDialog());
    reader::CloseSaveFile();
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_TRUE(Exists(name));
  EXPECT_EQ(RowText(result.final, 11).substr(19, 35), name);
  EXPECT_EQ(RowText(result.final, 12).substr(12, 42), std::string(42, ' '));
  EXPECT_EQ(RowText(result.final, 14).substr(12, 33), "    >>>>>Saving this article<<<<<");
}

TEST_F(Export, TheNameStopsAtFiftyNineCharacters) {
  const std::string typed(65, 'k');
  auto result = RunScenario(Keys(typed + "\r"), [] {
    Report(reader::SaveDialog());
    reader::CloseSaveFile();
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_TRUE(Exists(std::string(59, 'k')));
  // The ignored characters were not echoed: row 7 of the box holds 24 of them, then blanks.
  EXPECT_EQ(RowText(result.final, 12).substr(12, 26), std::string(24, 'k') + "  ");
}

TEST_F(Export, AnExtendedKeyAddsItsScanCodeOnly) {
  auto result = RunScenario(Keys("a" + kF1 + "\r"), [] {
    reader::SaveDialog();
    reader::CloseSaveFile();
  });
  EXPECT_TRUE(Exists("a;"));
}

TEST_F(Export, AWriteFailureIsReportedNotSilent) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  constexpr const char* pages[] = {"\x1b[2JSome text that will not fit\n"};
  const content::Article article{content::PageTable(pages, 1), 1};
  auto result = RunScenario(Keys(kF2 + "/dev/full\r" + "k" + kEsc), [&] {
    reader::ArticleViewer(article, reader::SaveMode::SAVE_EXPORT);
    Report(7);
  });
  EXPECT_EQ(result.result, 7);
  bool reported = false;
  for (const Wait& wait : result.waits) {
    if (RowText(wait.model, 9).find("cannot write /dev/full") != std::string::npos) reported = true;
  }
  EXPECT_TRUE(reported);
  // The viewer then goes on with the first page.
  EXPECT_EQ(RowText(result.final, 1).substr(0, 9), "Some text");
}

TEST_F(Export, F2OnTheThirdPageSavesEveryPageFromTheFirstThenShowsIt) {
  constexpr const char* pages[] = {"\x1b[2Jone\n", "\x1b[2Jtwo\n", "\x1b[2Jthree\n"};
  const content::Article article{content::PageTable(pages, 3), 3};
  auto result = RunScenario(Keys("dd" + kF2 + "keep.txt\r" + kEsc),
                            [&] { reader::ArticleViewer(article, reader::SaveMode::SAVE_EXPORT); });
  EXPECT_EQ(ReadFile("keep.txt"), kHeader + "one\r\r\ntwo\r\r\nthree\r\r\n");
  EXPECT_EQ(RowText(result.final, 1).substr(0, 4), "one ");
}

TEST_F(Export, EscapeInTheDialogLeavesTheArticle) {
  constexpr const char* pages[] = {"\x1b[2Jone\n", "\x1b[2Jtwo\n"};
  const content::Article article{content::PageTable(pages, 2), 2};
  auto result = RunScenario(Keys(kF2 + "ab" + kEsc + "!"), [&] {
    reader::ArticleViewer(article, reader::SaveMode::SAVE_EXPORT);
    Report(1);
  });
  EXPECT_TRUE(result.returned);
  EXPECT_EQ(result.waits.size(), 4u);  // F2, a, b, ESC: the viewer returned at once
  EXPECT_FALSE(Exists("ab"));
}

}  // namespace
