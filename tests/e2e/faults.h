// What the fault tests (faults_*_test.cpp) share: the names they take from the process helper,
// their fixture with a scratch folder of its own, and a few facts of the issue and its shell.
// After every way out the terminal must be the shell's again: canonical input and echo back
// on, the alternate screen left (ExpectRestored).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "e2e/reader_keys.h"
#include "e2e/reader_process.h"
#include "e2e/tmux_driver.h"
#include "support/files.h"
#include "support/scenario.h"

namespace faults {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using e2e::AlternateScreen;
using e2e::AwaitEnd;
using e2e::AwaitProgram;
using e2e::AwaitScreen;
using e2e::AwaitState;
using e2e::AwaitText;
using e2e::Centred;
using e2e::CpuTicks;
using e2e::ExecReader;
using e2e::ExpectRestored;
using e2e::Gone;
using e2e::Headless;
using e2e::IsBlank;
using e2e::kEndingTime;
using e2e::kEnter;
using e2e::kEscape;
using e2e::Key;
using e2e::kF1;
using e2e::kF2;
using e2e::kNobody;
using e2e::kPgDn;
using e2e::kReader;
using e2e::Letter;
using e2e::Letters;
using e2e::Memory;
using e2e::NoLeakCheckAtExit;
using e2e::Offset;
using e2e::ProcessState;
using e2e::ProgramScript;
using e2e::ReadMemory;
using e2e::ScreenDifference;
using e2e::SendWhenWaiting;
using e2e::StartReader;
using e2e::Type;
using e2e::Walk;
using testing_support::Exists;
using testing_support::Listing;
using testing_support::ReadFile;
using testing_support::RunScenario;
using testing_support::ScenarioResult;
using testing_support::WriteFile;
using Scratch = testing_support::ScratchFolder;

// A fault test: the reader in tmux or on a terminal of its own, in a folder of the test's own.
class Faults : public e2e::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(scratch_.path().empty());
  }
  Scratch scratch_{"qw-faults"};
};

// The first line of every save.
inline constexpr char kSavedHeader[] =
    "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine";

// The shell survives the keyboard's signals (a trapped signal is default again in the program).
inline constexpr char kShellTraps[] =
    "trap 'echo QW-SHELL-INT' INT\ntrap 'echo QW-SHELL-QUIT' QUIT";

inline std::vector<Key> Join(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// How many times `what` occurs in `text`.
inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace faults
