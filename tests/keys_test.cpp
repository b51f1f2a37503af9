// Reading keys, decoding extended keys, and the F1 help pop-ups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/testing.h"
#include "content/shell_texts.h"
#include "keys/help_popup.h"
#include "keys/keyboard.h"
#include "keys/quiet_mode.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace testing_support;
using console::CellAt;

// A busy screen: every row a different letter and colour, so a restore has something to prove.
void DrawBusyScreen() {
  std::string screen = "\x1b[2J";
  for (int row = 1; row <= 24; ++row) {
    screen += "\x1b[" + std::to_string(row) + ";1H\x1b[0;" + std::to_string(30 + row % 8) + ";" +
              std::to_string(40 + (row + 3) % 8) + "m";
    screen += std::string(80, static_cast<char>('a' + row));
  }
  screen += "\x1b[0m\x1b[23;1H";
  console::WriteScreen(screen.c_str());
}

TEST(FlushKeyboard, DiscardsKeysTypedAheadThenWaits) {
  auto result = RunScenario(Script{}.Batch("axyz").Keys("b"), [] {
    console::ReadKey();  // 'a'; "xyz" are left waiting, as if typed while a screen was drawn
    Report(keys::FlushKeyboard());
  });
  EXPECT_EQ(result.result, 'b');
}

TEST(FlushKeyboard, AHalfReadExtendedKeyCountsAsWaiting) {
  auto result = RunScenario(Script{}.Batch(kPgDn).Keys("c"), [] {
    console::ReadKey();  // the 0 of PgDn; its scan code still waits
    Report(keys::FlushKeyboard());
  });
  EXPECT_EQ(result.result, 'c');
}

// Keys that keep coming while the program discards, as on a terminal under a paste or a held
// key: a backend whose keys waiting are a whole string, more than any keyboard buffer holds.
// When they are used up, the program's wait gets 'b'.
std::string g_stream;
std::size_t g_streamAt = 0;

void NoDisplay(const console::ScreenModel&) {}
bool StreamWaiting() {
  return g_streamAt < g_stream.size();
}
console::KeyRead StreamKey() {
  if (g_streamAt < g_stream.size()) return {static_cast<std::uint8_t>(g_stream[g_streamAt++])};
  return {'b'};
}
void Nothing() {}
[[noreturn]] void NoExit(int) {
  std::abort();
}
constexpr console::Backend kStream{NoDisplay, NoDisplay, StreamWaiting, StreamKey,
                                   Nothing,   Nothing,   NoExit};

// A discard takes at most a keyboard buffer's worth of keys, so endless input cannot hold it;
// an extended key at the edge goes whole, its scan code never left to be read as a key.
TEST(FlushKeyboard, DiscardsAtMostOneBufferOfKeysAndNeverHalfAnExtendedKey) {
  const int full = console::kKeyboardBuffer;
  struct Case {
    const char* what;
    std::string ahead;
    int expected;
  };
  const Case cases[] = {
      {"endless keys", std::string(10 * full, 'x') + "y", 'x'},
      {"an extended key last", std::string(full - 1, 'x') + kPgDn + "y", 'y'},
      {"fewer keys than the buffer", "xyz", 'b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_stream = c.ahead;
    g_streamAt = 0;
    console::UseBackend(kStream);
    EXPECT_EQ(keys::FlushKeyboard(), c.expected);
  }
  headless::Start();  // the headless console again, for the tests after
}

struct DecodeCase {
  std::string key;
  bool quiet;
  int code;
};

TEST(DecodeExtendedKey, ReturnsTheCodeCallersActOn) {
  const DecodeCase cases[] = {
      {kF2, false, 60},   {kHome, false, 71},
      {kPgUp, false, 73}, {kEnd, false, 79},
      {kPgDn, false, 81}, {kUp, false, 0},
      {kLeft, false, 0},  {kDel, false, 0},
      {kF3, false, 0},    {std::string("\0\x44", 2), false, 0},  // F10
      {kF1, true, 32},    {kF2, true, 32},
      {kPgDn, true, 32},  {kUp, true, 32},
  };
  for (const DecodeCase& c : cases) {
    auto result = RunScenario(Keys(c.key + "z"), [&] {
      if (c.quiet) keys::SetQuietMode(true);
      console::ReadKey();  // the 0
      const int code = keys::DecodeExtendedKey(keys::HelpKind::ReaderHelp);
      Report(code * 1000 + console::ReadKey());  // the scan code was consumed: 'z' comes next
    });
    EXPECT_EQ(result.result, c.code * 1000 + 'z')
        << "scan " << int(c.key[1]) << " quiet " << c.quiet;
    EXPECT_EQ(result.waits.size(), 2u) << "no pop-up may wait for a key";
  }
}

// F1 on a busy screen: the pop-up at its key wait, and the screen after it closed.
ScenarioResult HelpOver(keys::HelpKind kind, const std::string& closingKey, bool noBuffer) {
  return RunScenario(Keys(kF1 + closingKey), [kind, noBuffer] {
    if (noBuffer) console::SetRegionBuffersUnavailable(true);
    DrawBusyScreen();
    console::ReadKey();
    Report(keys::DecodeExtendedKey(kind));
  });
}

TEST(HelpPopup, ShowsTheTextBlackOnCyanAndLeavesRowTwentyOne) {
  for (auto kind : {keys::HelpKind::MenuHelp, keys::HelpKind::ReaderHelp}) {
    auto result = HelpOver(kind, "x", false);
    ASSERT_EQ(result.waits.size(), 2u);  // F1, then the key that closes the pop-up
    const console::ScreenModel& before = result.waits[0].model;
    const console::ScreenModel& open = result.waits[1].model;
    const char* text =
        kind == keys::HelpKind::MenuHelp ? content::kMenuHelpText : content::kReaderHelpText;
    for (int row = 4; row <= 20; ++row) {
      for (int column = 17; column <= 65; ++column) {
        const auto expected = static_cast<std::uint8_t>(text[(row - 4) * 49 + (column - 17)]);
        ASSERT_EQ(CellAt(open, row, column), (console::Cell{expected, 0x30}))
            << "row " << row << " column " << column;
      }
    }
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(CellAt(open, 21, column), CellAt(before, 21, column)) << column;
      ASSERT_EQ(CellAt(open, 3, column), CellAt(before, 3, column)) << column;
    }
    EXPECT_EQ(CellAt(open, 4, 16), CellAt(before, 4, 16));
    EXPECT_EQ(CellAt(open, 4, 66), CellAt(before, 4, 66));
    EXPECT_EQ(open.row, 21);
    EXPECT_EQ(open.column, 17);
    // Closed: every cell and colour back, the whole screen the window again, F1's code returned.
    EXPECT_TRUE(testing_support::SameScreen(before, result.final));
    EXPECT_EQ(result.final.window, console::TextWindow{});
    EXPECT_EQ(result.result, 59);
  }
}

TEST(HelpPopup, TheTextsReadAsFramedHelp) {
  auto menu = HelpOver(keys::HelpKind::MenuHelp, "x", false).waits[1].model;
  EXPECT_EQ(RowSlice(menu, 5, 17, 49), " ╔═══════ Welcome To Quillwire Magazine ═══════╗ ");
  EXPECT_EQ(RowSlice(menu, 16, 17, 49), " ║               [Q] to QUIT                   ║ ");
  auto reader = HelpOver(keys::HelpKind::ReaderHelp, "x", false).waits[1].model;
  EXPECT_EQ(RowSlice(reader, 5, 17, 49), " ╔══════════════ Quillwire Help! ══════════════╗ ");
  EXPECT_EQ(RowSlice(reader, 16, 17, 49), " ║ From Any Menu; [R] = Go to PageOne          ║ ");
  EXPECT_EQ(RowSlice(reader, 19, 17, 49), " ╚═════════════════════════════════════════════╝ ");
}

TEST(HelpPopup, TheClosingKeyDoesNothingElse) {
  for (const std::string& closing : {kPgDn, kF1}) {
    auto result = RunScenario(Keys(kF1 + closing + "z"), [] {
      DrawBusyScreen();
      console::ReadKey();
      keys::DecodeExtendedKey(keys::HelpKind::ReaderHelp);
      Report(keys::FlushKeyboard());  // the closing key's scan code is discarded here
    });
    EXPECT_EQ(result.result, 'z');
    EXPECT_EQ(result.waits.size(), 3u);  // F1, the pop-up, then the loop's next key
  }
}

TEST(HelpPopup, WithoutAMemoryBufferItStaysUntilTheNextScreen) {
  auto result = HelpOver(keys::HelpKind::ReaderHelp, "x", true);
  ASSERT_EQ(result.waits.size(), 2u);
  EXPECT_TRUE(testing_support::SameScreen(result.final, result.waits[1].model));  // not restored
  EXPECT_EQ(CellAt(result.final, 10, 17).colour, 0x30);
  EXPECT_EQ(result.final.window, console::TextWindow{});
  EXPECT_EQ(result.result, 59);
}

TEST(HelpTexts, EachIs833CharactersOfFortyNineColumnRows) {
  for (const char* text : {content::kMenuHelpText, content::kReaderHelpText}) {
    EXPECT_EQ(std::string(text).size(), 833u);
    EXPECT_EQ(std::string(text).find('\n'), std::string::npos);
  }
}

}  // namespace
