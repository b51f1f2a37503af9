// The real binary in tmux at 80x25, driven key by key as a reader would, checked against what the
// headless console shows for the same keys.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "content/units.h"
#include "e2e/reader_keys.h"
#include "e2e/reader_process.h"
#include "e2e/tmux_driver.h"
#include "shell/program.h"
#include "support/files.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunScenario;
using testing_support::Script;

const std::string& kBinary = e2e::kReader;

using e2e::IsBlank;
using e2e::kEnd;
using e2e::kEnter;
using e2e::kEscape;
using e2e::Key;
using e2e::kF1;
using e2e::kF2;
using e2e::kHome;
using e2e::kPgDn;
using e2e::kPgUp;
using e2e::Letter;
using e2e::Letters;

using e2e::AwaitText;
using e2e::Headless;

// Presses the keys one by one in tmux; before each, the pane must show what the headless console
// showed at the same key wait, and the reader must be waiting for the key.
void Walk(const std::vector<std::string>& args, const std::vector<Key>& keys, e2e::Tmux& tmux,
          const std::string& what, bool noHoles = false) {
  const auto expected = Headless(args, keys);
  ASSERT_EQ(expected.waits.size(), keys.size() + (expected.inputEnded ? 1 : 0)) << what;
  e2e::Walk(tmux, expected, keys, 0, keys.size(), e2e::Offset{}, what, noHoles);
}

std::string Command(const std::string& args, const std::string& after = "") {
  // The command reaches tmux inside double quotes: "\\$?" keeps "$?" for the pane's own shell.
  return "cd /tmp && env COLORTERM= " + kBinary + " " + args + "; echo EXIT=\\$?; " + after +
         " sleep 30";
}

class EndToEnd : public e2e::ReaderTest {};

TEST_F(EndToEnd, FromTheTitleToTheFarewellAndTheTerminalIsRestored) {
  e2e::Tmux tmux(Command("", "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$';"));
  const std::vector<Key> keys = {Letter('x'), Letter('x'), kF1,         Letter('y'),
                                 Letter('q'), Letter('1'), Letter('2'), Letter('3')};
  Walk({"quillwire"}, keys, tmux, "opening and closing");
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
  const std::string after = tmux.CaptureText();
  EXPECT_NE(after.find("\nicanon"), std::string::npos) << after;
  EXPECT_NE(after.find("\necho"), std::string::npos) << after;
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << after;
  EXPECT_EQ(after.find("-echo\n"), std::string::npos) << after;
}

TEST_F(EndToEnd, QuietModeStartsAtPageOne) {
  e2e::Tmux tmux(Command("/0"));
  const std::vector<Key> keys = {kF1,     Letter('e'), Letter('a'), kPgDn,      Letter('d'),
                                 kEscape, Letter('r'), Letter('q'), Letter('z')};
  Walk({"quillwire", "/0"}, keys, tmux, "quiet mode");
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
}

TEST_F(EndToEnd, ReadingPagingHelpAndTheNotice) {
  e2e::Tmux tmux(Command(""));
  std::vector<Key> keys = {
      Letter('.'), Letter('.'), Letter('h'), kF1,         Letter('x'), Letter('a'), kPgDn,
      kPgDn,       kPgUp,       kEnd,        kHome,       Letter('l'), Letter('b'), kF1,
      kPgDn,       Letter('u'), kEscape,     Letter('r'), Letter('n'), kF2,         Letter('k'),
      kEscape,     Letter('b'), Letter('c'), kF1,         Letter('r'), Letter('I')};
  Walk({"quillwire"}, keys, tmux, "reading");
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
}

// Alt with PgDn, PgUp, Home or End is an extended key of its own: on a page it turns nothing,
// and the plain keys still turn pages after it.
TEST_F(EndToEnd, AltWithAPageKeyTurnsNoPage) {
  e2e::Tmux tmux(Command("-"));  // not quiet: there every extended key does nothing
  const std::vector<Key> keys = {Letter('.'),  Letter('.'),   Letter('h'),   Letter('c'),
                                 Letter('d'),  e2e::kAltPgDn, e2e::kAltPgUp, e2e::kAltHome,
                                 e2e::kAltEnd, kPgDn,         kEscape,       Letter('i')};
  Walk({"quillwire", "-"}, keys, tmux, "Alt with the page keys");
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
}

// Two ESCs that tmux passes on together (one send-keys, as it passes two pressed within its
// escape time) are two keys: from an advertisement, back to the menu and on to Page One.
TEST_F(EndToEnd, TwoEscapesPassedOnTogetherGoBackTwoLevels) {
  e2e::Tmux tmux(Command("/0"));
  const std::vector<Key> keys = {Letter('b'), Letter('a'), kEscape, kEscape, Letter('i')};
  const auto expected = Headless({"quillwire", "/0"}, keys);
  ASSERT_EQ(expected.waits.size(), keys.size());
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        e2e::NoDifference(e2e::AwaitScreen(tmux, expected.waits[i].model, e2e::Offset{}, 8000ms)));
    ASSERT_EQ(tmux.AwaitKeyWait(), "");
    tmux.SendKey(keys[i].tmux, keys[i].literal);
  }
  ASSERT_TRUE(
      e2e::NoDifference(e2e::AwaitScreen(tmux, expected.waits[2].model, e2e::Offset{}, 3000ms)));
  ASSERT_EQ(tmux.AwaitKeyWait(), "");
  tmux.Run("send-keys -t main Escape Escape");
  EXPECT_TRUE(
      e2e::NoDifference(e2e::AwaitScreen(tmux, expected.waits[4].model, e2e::Offset{}, 3000ms)))
      << "not back at Page One";
  ASSERT_EQ(tmux.AwaitKeyWait(), "");
  tmux.SendKey("i", true);
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
}

TEST_F(EndToEnd, F2SavesTheArticleAsText) {
  const std::string name = "qw-e2e-saved-" + std::to_string(getpid()) + ".txt";
  const std::string path = "/tmp/" + name;
  unlink(path.c_str());
  e2e::Tmux tmux(Command("-"));  // not quiet: F2 does nothing in quiet mode
  std::vector<Key> keys = {Letter('.'), Letter('.'), Letter('h'), Letter('c'), kPgDn, kF2};
  for (const Key& k : Letters(name)) keys.push_back(k);
  keys.push_back(kEnter);
  keys.push_back(kEscape);
  keys.push_back(Letter('i'));
  Walk({"quillwire", "-"}, keys, tmux, "saving");
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms));
  const std::string saved = testing_support::ReadFile(path);
  std::string expected =
      "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine\r\n\r\n";
  for (content::Screen page : content::kUnitH.articles[2].pages) {
    std::string text = std::string(page).substr(4);  // the clear-screen sequence is dropped
    for (char c : text) expected += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  }
  EXPECT_EQ(saved, expected);
  unlink(path.c_str());
}

// The whole issue: every section, every item of every menu, every page of every Article (D until
// the viewer returns), every advertisement and notice, then out through the closing screens.
std::vector<Key> WholeIssue() {
  struct Section {
    char letter;
    const content::ContentUnit* unit;
    const char* items;  // Article items in order; a Screen item is shown by "x" after it
    const char* screens;
  };
  const Section sections[] = {
      {'e', &content::kUnitE, "ab", ""},         {'v', &content::kUnitV, "abc", ""},
      {'f', &content::kUnitF, "bcde", ""},       {'s', &content::kUnitS, "abcdef", ""},
      {'b', &content::kUnitB, "", "abcdefghjk"}, {'h', &content::kUnitH, "abc", ""},
      {'r', &content::kUnitR, "abcd", ""},       {'w', &content::kUnitW, "abc", ""},
  };
  std::vector<Key> keys;
  for (const Section& section : sections) {
    keys.push_back(Letter(section.letter));
    for (std::size_t i = 0; section.items[i] != '\0'; ++i) {
      keys.push_back(Letter(section.items[i]));
      for (int page = 0; page < section.unit->articles[i].count; ++page)
        keys.push_back(Letter('d'));
    }
    for (const char* screen = section.screens; *screen != '\0'; ++screen) {
      keys.push_back(Letter(*screen));
      keys.push_back(Letter('x'));
    }
    if (section.letter == 'f') {  // the recipe sub-menu and its five notices
      keys.push_back(Letter('a'));
      for (char item : std::string("abcde")) {
        keys.push_back(Letter(item));
        keys.push_back(Letter('x'));
      }
      keys.push_back(kEscape);
    }
    keys.push_back(Letter('r'));
  }
  for (char picture : std::string("na")) {
    keys.push_back(Letter(picture));
    const int pages = picture == 'n' ? 4 : 5;
    for (int page = 0; page < pages; ++page) keys.push_back(Letter('d'));
  }
  for (const Key& key : Letters("q123")) keys.push_back(key);
  return keys;
}

TEST_F(EndToEnd, TheWholeIssuePageByPage) {
  e2e::Tmux tmux(Command("-"));
  std::vector<Key> keys = {Letter('.'), Letter('.')};
  for (const Key& key : WholeIssue()) keys.push_back(key);
  Walk({"quillwire", "-"}, keys, tmux, "the whole issue");
  ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
}

TEST_F(EndToEnd, ASmallTerminalAsksForMoreRoomAndALargeOneCentresTheScreen) {
  e2e::Tmux tmux(Command("/0"), 60, 20);
  EXPECT_TRUE(AwaitText(tmux, "80", 3000ms)) << tmux.CaptureText();
  const std::string notice = tmux.CaptureText();
  EXPECT_EQ(notice.find("PageOne"), std::string::npos) << notice;
  tmux.Resize(100, 30);
  const auto expected = Headless({"quillwire", "/0"}, {Letter('i')});
  const auto deadline = std::chrono::steady_clock::now() + 3000ms;
  bool centred = false;
  while (!centred && std::chrono::steady_clock::now() < deadline) {
    const e2e::Pane pane = tmux.Capture();
    centred = true;
    for (int row = 1; row <= 25 && centred; ++row) {
      std::string expectedRow = testing_support::RowText(expected.waits[0].model, row);
      std::string seen;
      for (int column = 11; column <= 90; ++column) {
        console::AppendUtf8(seen, pane.At(row + 2, column).character);
      }
      centred = seen == expectedRow;
    }
    if (!centred) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(centred) << tmux.CaptureText();
}

// The golden screens of tests/golden/ on a real terminal: the real binary in tmux, driven by the
// same keys, shows each fixture cell for cell. This is what holds the fixtures to a terminal that
// is not ours; the unit tests hold the headless console to them.
TEST_F(EndToEnd, ARealTerminalShowsEveryGoldenScreen) {
  const std::vector<std::string> files = testing_support::GoldenFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    std::string error;
    const auto golden = testing_support::LoadGolden(file, error);
    ASSERT_TRUE(golden) << error;
    std::vector<Key> keys;
    for (const std::string& name : golden->keys) {
      const auto [tmuxKey, literal] = testing_support::TmuxKey(name);
      keys.push_back(Key{testing_support::KeyBytes(name), tmuxKey, literal});
    }
    std::string args;
    for (std::size_t i = 1; i < golden->args.size(); ++i) args += " " + golden->args[i];
    e2e::Tmux tmux(Command(args));
    Walk(golden->args, keys, tmux, file);
    if (HasFatalFailure()) return;
    ::testing::AssertionResult shows = ::testing::AssertionFailure();
    e2e::Pane pane;
    const auto deadline = std::chrono::steady_clock::now() + 3000ms;
    do {
      pane = tmux.Capture();
      shows = testing_support::ShowsGolden(*golden, e2e::PaneSeen(pane), pane.cursorRow,
                                           pane.cursorColumn);
      if (!shows) std::this_thread::sleep_for(30ms);
    } while (!shows && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(shows) << "in tmux";
    if (const char* drafts = std::getenv("QW_GOLDEN_DRAFTS"); drafts != nullptr && !shows) {
      std::ofstream(std::string(drafts) + "/tmux-" + file.substr(file.find_last_of('/') + 1))
          << testing_support::GoldenText(e2e::PaneSeen(pane), pane.cursorRow, pane.cursorColumn);
    }
  }
}

// ---- Terminals that differ from tmux ----

using Scratch = testing_support::ScratchFolder;

// Writes an executable shell script in the scratch folder and returns its path.
std::string Script(const Scratch& scratch, const std::string& name, const std::string& body) {
  const std::string file = scratch / name;
  testing_support::WriteFile(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), 0755);
  return file;
}

bool ScreenAvailable() {
  return std::system("screen -v >/dev/null 2>&1") == 0;
}

// GNU screen as shipped ("defbce off", "altscreen off": no screenrc but one line that skips the
// start-up notice) inside tmux, started from a terminal that exported COLORTERM=truecolor and
// a 256-colour TERM, as VTE and Konsole do.
std::string UnderScreen(const Scratch& scratch, const std::string& args, const std::string& term) {
  testing_support::WriteFile(scratch / "screenrc", "startup_message off\n");
  const std::string inner =
      Script(scratch, "inner.sh",
             "echo \"inner TERM=$TERM\" > '" + scratch.path() + "/term'\ncd /tmp\n" + kBinary +
                 " " + args + "\necho EXIT=$?\nsleep 30\n");
  return Script(scratch, "outer.sh",
                "export COLORTERM=truecolor TERM=" + term +
                    " SYSSCREENRC=/dev/null\nexec screen -c '" + scratch.path() + "/screenrc' " +
                    inner + "\n");
}

class Terminals : public EndToEnd {};

TEST_F(Terminals, UnderGnuScreenEveryCellHasItsColourAndTheScreenIsClearedOnExit) {
  if (!ScreenAvailable()) GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
  // screen's access lists have a user of their own named nobody, who may do nothing: run as the
  // real user nobody, screen refuses the keys it passes on ("stuff: permission denied").
  if (const passwd* user = ::getpwuid(::geteuid());
      user != nullptr && user->pw_name == std::string("nobody")) {
    GTEST_SKIP()
        << "GNU screen gives the user named nobody no rights: run the test as another user";
  }
  // The outer TERM decides screen's inner one: "screen" (16 colours) from tmux's own, and
  // "screen.xterm-256color" (256 colours) from a 256-colour xterm.
  for (const char* outer : {"screen", "xterm-256color"}) {
    SCOPED_TRACE(std::string("outer TERM=") + outer);
    Scratch scratch;
    e2e::Tmux tmux(UnderScreen(scratch, "-", outer));
    // Page One, a menu with blank rows, an article's text page, the help over it, a picture.
    const std::vector<Key> keys = {Letter('.'), Letter('.'), Letter('b'), Letter('r'), Letter('e'),
                                   Letter('a'), kF1,         Letter('x'), kPgDn,       kEscape,
                                   Letter('r'), Letter('n'), Letter('d'), kEscape,     Letter('i')};
    // From tmux's TERM screen writes every cell it shows to tmux, holes included.
    Walk({"quillwire", "-"}, keys, tmux, "under GNU screen", std::string(outer) == "screen");
    ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
    // Cleared on the way out: screen keeps the program's screen otherwise (no alternate screen).
    const std::string after = tmux.CaptureText();
    EXPECT_EQ(after.rfind("EXIT=0", 0), 0u) << after;
    for (const char* text : {"PageOne", "Sablecove", "\u2588", "\u2502"}) {
      EXPECT_EQ(after.find(text), std::string::npos) << text << " still shown:\n" << after;
    }
    std::ifstream term(scratch.path() + "/term");
    std::string seen;
    std::getline(term, seen);
    std::cout << "[ terminal ] GNU screen from TERM=" << outer << ": " << seen << "\n";
  }
}

// Under a locale that is not UTF-8, a cell shows its colours, ASCII for ASCII, a box-drawing
// character (line drawing, which tmux shows as such) for every frame line and a printable ASCII
// character for everything else: never a byte of UTF-8.
std::string SevenBitDifference(const e2e::Pane& pane, const console::ScreenModel& model) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const console::Cell cell = console::CellAt(model, row, column);
      const e2e::PaneCell& seen = pane.At(row, column);
      const char32_t c = seen.character;
      const bool line = cell.glyph >= 0xB3 && cell.glyph <= 0xDA;
      const bool ascii = cell.glyph >= 0x20 && cell.glyph < 0x7F;
      const bool blank = IsBlank(console::kCp437ToUnicode[cell.glyph]);
      bool same = seen.background == ((cell.colour >> 4) & 7);
      if (blank) {
        same = same && IsBlank(c);
      } else if (ascii) {
        same = same && c == cell.glyph && seen.foreground == (cell.colour & 15);
      } else if (line) {
        same = same && c >= 0x2500 && c <= 0x257F && seen.foreground == (cell.colour & 15);
      } else {
        same = same && c > 0x20 && c < 0x7F;
      }
      if (!same) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": glyph " +
               std::to_string(cell.glyph) + " colour " + std::to_string(cell.colour) +
               ", pane shows U+" + std::to_string(c) + " bg " + std::to_string(seen.background) +
               "\n" + pane.Text();
      }
    }
  }
  return {};
}

TEST_F(Terminals, UnderALocaleThatIsNotUtf8OnlyAsciiAndLineDrawingAndTheSaveIsUnchanged) {
  Scratch scratch;
  const std::string name = "qw-e2e-7bit-" + std::to_string(getpid()) + ".txt";
  for (const char* term : {"screen", "xterm"}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    e2e::Tmux tmux("cd " + scratch.path() + " && env LC_ALL=C LANG= TERM=" + term + " " + kBinary +
                   " -; echo EXIT=\\$?; sleep 30");
    std::vector<Key> keys = {Letter('.'), Letter('.'), Letter('b'), Letter('c'), Letter('x'),
                             Letter('r'), Letter('h'), Letter('c'), kF2};
    for (const Key& k : Letters(name)) keys.push_back(k);
    for (const Key& k : {kEnter, kEscape, Letter('i')}) keys.push_back(k);
    const auto expected = Headless({"quillwire", "-"}, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto deadline = std::chrono::steady_clock::now() + (i == 0 ? 8000ms : 3000ms);
      std::string difference;
      do {
        difference = SevenBitDifference(tmux.Capture(), expected.waits[i].model);
        if (!difference.empty()) std::this_thread::sleep_for(20ms);
      } while (!difference.empty() && std::chrono::steady_clock::now() < deadline);
      ASSERT_EQ(difference, "") << "before key " << i << " (" << keys[i].tmux << ")";
      ASSERT_EQ(tmux.AwaitKeyWait(), "")
          << "the reader does not wait for key " << i << " (" << keys[i].tmux << ")";
      tmux.SendKey(keys[i].tmux, keys[i].literal);
    }
    ASSERT_TRUE(AwaitText(tmux, "EXIT=0", 3000ms)) << tmux.CaptureText();
    // The save is code page 437 as ever: the same bytes as the headless console's.
    const std::string bytes = testing_support::ReadFile(scratch / name);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes, testing_support::ReadFile("/tmp/" + name));
    unlink((scratch.path() + "/" + name).c_str());
    unlink(("/tmp/" + name).c_str());
  }
}

TEST_F(Terminals, ATerminalThatCannotMoveTheCursorIsRefusedAndLeftAsItWas) {
  Scratch scratch;
  for (const char* term : {"dumb", "nocursor"}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    // "nocursor": a hand-made entry without cup, found through TERMINFO.
    e2e::Tmux tmux("cd " + scratch.path() +
                   " && stty -g > before && env TERMINFO=" QW_SOURCE_DIR
                   "/tests/fixtures/terminfo TERM=" +
                   std::string(term) + " " + kBinary +
                   " 2> err; echo EXIT=\\$?; stty -g > after; cmp -s before after && echo SAME;"
                   " wc -l < err; sleep 30");
    ASSERT_TRUE(AwaitText(tmux, "EXIT=", 5000ms)) << tmux.CaptureText();
    std::this_thread::sleep_for(200ms);
    const std::string text = tmux.CaptureText();
    EXPECT_EQ(text.rfind("EXIT=1\nSAME\n1\n", 0), 0u) << text;
    EXPECT_EQ(tmux.Run("display-message -p -t main '#{alternate_on}'"), "0\n");
    std::ifstream err(scratch.path() + "/err");
    std::string line;
    std::getline(err, line);
    EXPECT_NE(line.find("cannot move its cursor"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("TERM=") + term), std::string::npos) << line;
  }
}

}  // namespace
