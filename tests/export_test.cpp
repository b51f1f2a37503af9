// Saving an article: the dialog, the plain-text conversion, the file, and the failures.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "reader/article_export.h"
#include "reader/article_viewer.h"
#include "support/files.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;

// A unit's clear-screen text, written before an Article's first page.
constexpr char kClear[] = "\x1b[2J";

const std::string kHeader =
    "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine\r\n\r\n";

// A fresh folder per test, so names typed in the dialog land somewhere known.
class Export : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(dir_.path().c_str()), 0); }
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }
  testing_support::ScratchFolder dir_{"qw-export"};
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

// Enter and Backspace on an empty name leave the name empty, but their echo moves the cursor:
// Enter's to the start of the name row, Backspace's one column left (never past the box's
// edge). The next character is echoed there, and the box goes on showing the name from there.
struct EmptyNameCase {
  const char* what;
  std::string typed;
  int column;  // where the cursor stands after the first key
  std::string saved;
  std::string row11, row12;  // the box's name rows when Enter is pressed, 42 cells each
};

TEST_F(Export, EnterAndBackspaceOnAnEmptyNameMoveTheCursorAndTheNameStartsThere) {
  const std::string a43(43, 'a');
  const EmptyNameCase cases[] = {
      {"Enter, then X", kEnter + "X", 13, "X", "X" + std::string(41, ' '), std::string(42, ' ')},
      {"Backspace, then X", kBackspace + "X", 19, "X",
       std::string(6, ' ') + "X" + std::string(35, ' '), std::string(42, ' ')},
      {"Backspace past the box's edge", std::string(9, '\b') + "ab", 19, "ab",
       "ab" + std::string(40, ' '), std::string(42, ' ')},
      {"Enter, a character taken back, Backspace on nothing",
       kEnter + "a" + kBackspace + kBackspace + "b", 13, "b", "b" + std::string(41, ' '),
       std::string(42, ' ')},
      {"Enter, then a Backspace that redraws the name", kEnter + "XY" + kBackspace + "Z", 13, "XZ",
       "XZ" + std::string(40, ' '), std::string(42, ' ')},
      {"Enter, then a name across the row edge and back",
       kEnter + a43 + kBackspace + kBackspace + "Z", 13, std::string(41, 'a') + "Z",
       std::string(41, 'a') + "Z", std::string(42, ' ')},
  };
  for (const EmptyNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = RunScenario(Keys(c.typed + kEnter), [] {
      Report(reader::SaveDialog());
      reader::CloseSaveFile();
    });
    ASSERT_EQ(result.result, 0);
    EXPECT_EQ(ReadFile(c.saved), kHeader) << "saved under another name";
    EXPECT_EQ(result.waits[1].model.row, 11);
    EXPECT_EQ(result.waits[1].model.column, c.column);
    const console::ScreenModel& shown = result.waits.back().model;  // waiting for Enter
    EXPECT_EQ(RowText(shown, 11).substr(12, 42), c.row11);
    EXPECT_EQ(RowText(shown, 12).substr(12, 42), c.row12);
    std::remove(c.saved.c_str());
  }
}

// The box shows the name that is used, whatever was typed: Backspace across the row edge takes
// the character off the screen too, and control characters (Ctrl-G, Ctrl-A, Tab) are neither
// shown, nor saved, nor rung.
struct ShownNameCase {
  const char* what;
  std::string typed;
  std::string saved;
  std::string row11, row12;  // the box's name rows, 42 cells each
};

TEST_F(Export, TheBoxShowsExactlyTheNameThatIsSaved) {
  const std::string a34(34, 'a');
  const ShownNameCase cases[] = {
      {"Backspace twice across the row edge", a34 + "BC" + kBackspace + kBackspace + "Z", a34 + "Z",
       "       " + a34 + "Z", std::string(42, ' ')},
      {"Backspace at the start of the second row", a34 + "BC" + kBackspace + "D", a34 + "BD",
       "       " + a34 + "B", "D" + std::string(41, ' ')},
      {"control characters",
       "a\x07"
       "b\x01"
       "\tc",
       "abc", "       abc" + std::string(32, ' '), std::string(42, ' ')},
  };
  for (const ShownNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = RunScenario(Keys(c.typed + kEnter), [] {
      Report(reader::SaveDialog());
      reader::CloseSaveFile();
    });
    ASSERT_EQ(result.result, 0);
    EXPECT_EQ(ReadFile(c.saved), kHeader) << "saved under another name";
    const console::ScreenModel& shown = result.waits.back().model;  // waiting for Enter
    EXPECT_EQ(RowText(shown, 11).substr(12, 42), c.row11);
    EXPECT_EQ(RowText(shown, 12).substr(12, 42), c.row12);
    EXPECT_EQ(result.bells, 0);
    std::remove(c.saved.c_str());
  }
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

// A save that runs out of room (here the file size limit, as a full disk would) is reported,
// and the file it was to replace keeps every byte; nothing else is left in the folder.
TEST_F(Export, AWriteFailureIsReportedAndTheOldFileKeptByteForByte) {
  std::string old;
  for (int i = 0; i < 4000; ++i) old += static_cast<char>('A' + i % 26);
  { std::ofstream("old.txt", std::ios::binary) << old; }
  const std::string page = "\x1b[2J" + std::string(9000, 'x') + "\n";
  auto result = RunScenario(Keys("old.txt\r" + std::string("k")), [&] {
    testing_support::LimitFileSize(4096);  // a write past it fails, as on a full disk
    if (reader::SaveDialog() != 0) return;
    reader::PageWriter(page.c_str());
    reader::CloseSaveFile();
    Report(7);
  });
  EXPECT_EQ(result.result, 7);
  bool reported = false;
  for (const Wait& wait : result.waits) {
    if (RowText(wait.model, 9).find("cannot write old.txt") != std::string::npos) reported = true;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(ReadFile("old.txt"), old);
  EXPECT_EQ(Listing("."), std::vector<std::string>{"old.txt"});
}

// Only regular files are written. A FIFO would block the open for ever, a device would take
// the article in place of a file (a terminal: over the screen), a folder cannot be one: each
// is refused at once, untouched.
TEST_F(Export, ANameThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(symlink("pipe", "to-pipe"), 0);
  for (const std::string name : {"pipe", "to-pipe", "folder", "/dev/null", "/dev/full"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    auto result = RunScenario(Keys(name + "\r!"), [] { Report(reader::SaveDialog()); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(result.result, 1);
    EXPECT_NE(RowText(result.waits.back().model, 13).find("cannot open " + name), std::string::npos)
        << ScreenText(result.waits.back().model);
  }
  EXPECT_EQ(Listing("."), (std::vector<std::string>{"folder", "pipe", "to-pipe"}));
  EXPECT_EQ(Listing("folder"), std::vector<std::string>{});
}

// A symbolic link leads to its file, which is replaced; the link stays a link. A dangling link
// creates the file it names.
TEST_F(Export, ASaveThroughASymbolicLinkReplacesTheFileItNames) {
  { std::ofstream("real.txt") << "old"; }
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("real.txt", "link"), 0);
  ASSERT_EQ(symlink("../new.txt", "sub/dangling"), 0);
  for (const char* name : {"link", "sub/dangling"}) {
    auto result = RunScenario(Keys(std::string(name) + "\r"), [] {
      if (reader::SaveDialog() == 0) reader::CloseSaveFile();
    });
  }
  struct stat s {};
  ASSERT_EQ(lstat("link", &s), 0);
  EXPECT_TRUE(S_ISLNK(s.st_mode));
  ASSERT_EQ(lstat("sub/dangling", &s), 0);
  EXPECT_TRUE(S_ISLNK(s.st_mode));
  EXPECT_EQ(ReadFile("real.txt"), kHeader);
  EXPECT_EQ(ReadFile("new.txt"), kHeader);
  EXPECT_EQ(Listing("."), (std::vector<std::string>{"link", "new.txt", "real.txt", "sub"}));
}

// A replaced file keeps its permission bits; a new one gets 0666 less the umask.
TEST_F(Export, PermissionsOfAReplacedFileAreKeptAndANewFileFollowsTheUmask) {
  { std::ofstream("kept.txt") << "old"; }
  ASSERT_EQ(chmod("kept.txt", 0604), 0);
  for (const char* name : {"kept.txt", "new.txt"}) {
    RunScenario(Keys(std::string(name) + "\r"), [] {
      umask(027);
      if (reader::SaveDialog() == 0) reader::CloseSaveFile();
    });
  }
  struct stat s {};
  ASSERT_EQ(stat("kept.txt", &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0604u);
  ASSERT_EQ(stat("new.txt", &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile("kept.txt"), kHeader);
}

// The program ending in the middle of a save (a signal, say) replaces nothing: the old file
// stays, and no part of the new one is left.
TEST_F(Export, AnExitInTheMiddleOfASaveKeepsTheOldFile) {
  { std::ofstream("old.txt") << "KEEP"; }
  auto result = RunScenario(Keys("old.txt\r"), [] {
    if (reader::SaveDialog() != 0) return;
    reader::PageWriter("\x1b[2Jhalf an article\n");
    console::ExitProgram(0);
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(ReadFile("old.txt"), "KEEP");
  EXPECT_EQ(Listing("."), std::vector<std::string>{"old.txt"});
}

TEST_F(Export, F2OnTheThirdPageSavesEveryPageFromTheFirstThenShowsIt) {
  constexpr const char* pages[] = {"\x1b[2Jone\n", "\x1b[2Jtwo\n", "\x1b[2Jthree\n"};
  const content::Article article{content::PageTable(pages, 3), 3};
  auto result = RunScenario(Keys("dd" + kF2 + "keep.txt\r" + kEsc), [&] {
    reader::ArticleViewer(article, kClear, reader::SaveMode::SAVE_EXPORT);
  });
  EXPECT_EQ(ReadFile("keep.txt"), kHeader + "one\r\r\ntwo\r\r\nthree\r\r\n");
  EXPECT_EQ(RowText(result.final, 1).substr(0, 4), "one ");
}

TEST_F(Export, EscapeInTheDialogLeavesTheArticle) {
  constexpr const char* pages[] = {"\x1b[2Jone\n", "\x1b[2Jtwo\n"};
  const content::Article article{content::PageTable(pages, 2), 2};
  auto result = RunScenario(Keys(kF2 + "ab" + kEsc + "!"), [&] {
    reader::ArticleViewer(article, kClear, reader::SaveMode::SAVE_EXPORT);
    Report(1);
  });
  EXPECT_TRUE(result.returned);
  EXPECT_EQ(result.waits.size(), 4u);  // F2, a, b, ESC: the viewer returned at once
  EXPECT_FALSE(Exists("ab"));
}

}  // namespace
