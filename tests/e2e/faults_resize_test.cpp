// The real binary under faults: resizing in the middle of things, and a terminal too small for the
// screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/faults.h"

namespace {

using namespace faults;

// ---- Resizing ----

struct Size {
  int width;
  int height;
};

// Sizes the pane goes through, one after another; the last is where the screen is checked.
const std::vector<std::vector<Size>> kResizes = {
    {{100, 30}},
    {{100, 30}, {80, 25}},
    {{60, 20}, {80, 25}},
    {{60, 20}, {120, 40}},
    {{81, 26}, {90, 27}, {86, 31}},
    {{60, 20}, {100, 30}, {70, 24}, {80, 25}, {120, 40}, {80, 25}},
};

bool Grows(const std::vector<Size>& sizes) {
  for (const Size& s : sizes) {
    if (s.width > 80 || s.height > 25) return true;
  }
  return false;
}

std::string Describe(const std::vector<Size>& sizes) {
  std::ostringstream out;
  for (const Size& s : sizes) out << ' ' << s.width << 'x' << s.height;
  return out.str();
}

TEST_F(Faults, ResizingDuringTheTitleAnimationEndsOnTheSameScreens) {
  const std::vector<Key> keys = {Letter('x'), Letter('x'), Letter('i')};
  const auto expected = Headless({"quillwire"}, keys);
  ASSERT_EQ(expected.waits.size(), keys.size());
  for (const auto& sizes : kResizes) {
    const std::string what = "resized to" + Describe(sizes);
    SCOPED_TRACE(what);
    e2e::Tmux tmux(ProgramScript(scratch_, "", ""));
    ASSERT_TRUE(AwaitText(tmux, "\xe2", 3000ms)) << "the title never started drawing";
    std::this_thread::sleep_for(250ms);
    ASSERT_NE(ScreenDifference(tmux.Capture(), expected.waits[0].model, Offset{}), "")
        << "the title was already complete";
    for (const Size& s : sizes) {
      tmux.Resize(s.width, s.height);
      std::this_thread::sleep_for(150ms);
    }
    const Size last = sizes.back();
    Walk(tmux, expected, keys, 0, keys.size(), Centred(last.width, last.height), what);
    ExpectRestored(tmux, "0", what, Grows(sizes));
  }
}

TEST_F(Faults, ResizingWithTheHelpPopUpOpenKeepsItAndRestoresTheScreenBehind) {
  const std::vector<Key> keys = {Letter('.'), Letter('.'), kF1, Letter('x'), Letter('i')};
  const auto expected = Headless({"quillwire"}, keys);
  ASSERT_EQ(expected.waits.size(), keys.size());
  for (const auto& sizes : kResizes) {
    const std::string what = "pop-up resized to" + Describe(sizes);
    SCOPED_TRACE(what);
    e2e::Tmux tmux(ProgramScript(scratch_, "", ""));
    Walk(tmux, expected, keys, 0, 3, Offset{}, what);  // F1 pressed at Page One
    ASSERT_TRUE(e2e::NoDifference(AwaitScreen(tmux, expected.waits[3].model, Offset{}, 3000ms)))
        << "no pop-up";
    for (const Size& s : sizes) {
      tmux.Resize(s.width, s.height);
      if (s.width < 80 || s.height < 25) {
        EXPECT_TRUE(AwaitText(tmux, "at least 80x25", 3000ms)) << tmux.CaptureText();
        // A key pressed while the screen cannot be seen must not act: the pop-up stays. The
        // reader waits again once it has read and dropped it.
        SendWhenWaiting(tmux, "x", true);
        ASSERT_EQ(tmux.AwaitKeyWait(), "") << "the key at the notice was not read";
      } else {
        EXPECT_TRUE(e2e::NoDifference(
            AwaitScreen(tmux, expected.waits[3].model, Centred(s.width, s.height), 3000ms)))
            << "at " << s.width << "x" << s.height;
      }
    }
    const Size last = sizes.back();
    Walk(tmux, expected, keys, 3, keys.size(), Centred(last.width, last.height), what);
    ExpectRestored(tmux, "0", what, Grows(sizes));
  }
}

// ---- A terminal too small ----

// A terminal too small for the screen shows the notice, which says how to leave; every key is
// dropped (I and Q too: nothing acts unseen), and Ctrl-C leaves, with the terminal given back.
TEST_F(Faults, TheSizeNoticeSaysHowToGetTheRoomAndHowToLeaveAndCtrlCLeaves) {
  e2e::Tmux tmux(ProgramScript(scratch_, "/0", kShellTraps), 70, 20);
  ASSERT_TRUE(AwaitText(tmux, "at least 80x25", 5000ms)) << tmux.CaptureText();
  EXPECT_TRUE(AwaitText(tmux, "Ctrl-C leaves", 1000ms)) << tmux.CaptureText();
  EXPECT_TRUE(AwaitText(tmux, "in tmux: resize-pane -y 25.", 1000ms)) << tmux.CaptureText();
  const pid_t pid = AwaitProgram(tmux);
  ASSERT_GT(pid, 0);
  // Each key once the reader waits for it, and the last read and dropped too.
  for (const char* key : {"q", "i", "Q", "I"}) SendWhenWaiting(tmux, key, true);
  SendWhenWaiting(tmux, "Escape");
  EXPECT_EQ(tmux.AwaitKeyWait(), "") << "a key acted while the screen could not be seen";
  EXPECT_FALSE(Gone(ProcessState(pid))) << "a key acted while the screen could not be seen";
  tmux.SendKey("C-c");
  EXPECT_TRUE(AwaitState(pid, Gone, kEndingTime)) << "Ctrl-C did not end it";
  ExpectRestored(tmux, std::to_string(128 + SIGINT), "Ctrl-C at the size notice");
}

// Where input is no terminal, Ctrl-C comes as its byte: at the size notice it leaves too, as
// SIGINT would (Q and I before it are dropped; without it the end of input would end with 0).
TEST_F(Faults, CtrlCAsAByteAtTheSizeNoticeLeavesAsSigintWould) {
  e2e::Tmux tmux(
      ProgramScript(scratch_, "/0", kShellTraps, true, "(sleep 1; printf 'qQiI\\003') |"), 70, 20);
  ASSERT_TRUE(AwaitText(tmux, "Ctrl-C leaves", 5000ms)) << tmux.CaptureText();
  ExpectRestored(tmux, std::to_string(128 + SIGINT), "the byte of Ctrl-C at the size notice");
}

}  // namespace
