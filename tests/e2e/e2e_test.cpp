// The real binary in tmux at 80x25, driven key by key as a reader would, checked against what the
// headless console shows for the same keys.
#include <gtest/gtest.h>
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
#include "e2e/tmux_driver.h"
#include "shell/program.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunScenario;
using testing_support::Script;

const std::string kBinary = QW_BINARY_DIR "/src/quillwire";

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

// Empty when the pane shows the model; otherwise both pictures and the cells that differ.
std::string Difference(const e2e::Pane& pane, const console::ScreenModel& model) {
  return e2e::ModelDifference(pane, model);
}

// Waits until the pane shows the model, for at most the given time; returns the last difference.
std::string AwaitScreen(e2e::Tmux& tmux, const console::ScreenModel& model,
                        std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string difference;
  do {
    difference = Difference(tmux.Capture(), model);
    if (difference.empty()) return difference;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return difference;
}

testing_support::ScenarioResult Headless(const std::vector<std::string>& args,
                                         const std::vector<Key>& keys) {
  Script script;
  for (const Key& key : keys) script.Batch(key.bytes);
  return RunScenario(script, [args] {
    if (chdir("/tmp") != 0) return;  // where the real program saves, too
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    shell::RunMagazine(static_cast<int>(argv.size()), argv.data());
  });
}

// Presses the keys one by one in tmux; before each, the pane must show what the headless console
// showed at the same key wait.
void Walk(const std::vector<std::string>& args, const std::vector<Key>& keys, e2e::Tmux& tmux,
          const std::string& what) {
  const auto expected = Headless(args, keys);
  ASSERT_EQ(expected.waits.size(), keys.size() + (expected.inputEnded ? 1 : 0)) << what;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string difference =
        AwaitScreen(tmux, expected.waits[i].model, i == 0 ? 8000ms : 3000ms);
    ASSERT_TRUE(e2e::NoDifference(difference))
        << what << ": before key " << i << " (" << keys[i].tmux << ")";
    tmux.SendKey(keys[i].tmux, keys[i].literal);
  }
}

std::string Command(const std::string& args, const std::string& after = "") {
  // The command reaches tmux inside double quotes: "\\$?" keeps "$?" for the pane's own shell.
  return "cd /tmp && env COLORTERM= " + kBinary + " " + args + "; echo EXIT=\\$?; " + after +
         " sleep 30";
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (access(kBinary.c_str(), X_OK) != 0) GTEST_SKIP() << "no binary at " << kBinary;
  }
};

bool AwaitText(e2e::Tmux& tmux, const std::string& text, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    if (tmux.CaptureText().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(30ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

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
  std::ifstream in(path, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  std::string expected =
      "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine\r\n\r\n";
  for (content::Screen page : content::kUnitH.articles[2].pages) {
    std::string text = std::string(page).substr(4);  // the clear-screen sequence is dropped
    for (char c : text) expected += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  }
  EXPECT_EQ(saved.str(), expected);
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

}  // namespace
