// The real binary under faults: signals, a terminal closed under the program, Ctrl-Z and fg, and
// jobs in the background.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/faults.h"

namespace {

using namespace faults;

// ---- Signals ----

// The program ends by a signal as any program would (the shell sees 128 + the signal), after
// giving the terminal back; at Page One waiting for a key, and in the middle of the title's
// paced drawing.
struct SignalCase {
  const char* name;
  std::function<void(e2e::Tmux&, pid_t)> send;
  int signal;
};

const SignalCase kSignalCases[] = {
    {"kill -HUP", [](e2e::Tmux&, pid_t pid) { ::kill(pid, SIGHUP); }, SIGHUP},
    {"kill -TERM", [](e2e::Tmux&, pid_t pid) { ::kill(pid, SIGTERM); }, SIGTERM},
    {"Ctrl-C", [](e2e::Tmux& tmux, pid_t) { tmux.SendKey("C-c"); }, SIGINT},
    {"Ctrl-\\", [](e2e::Tmux& tmux, pid_t) { tmux.SendKey("C-\\"); }, SIGQUIT},
};

TEST_F(Faults, EndingSignalsRestoreTheTerminalAtPageOne) {
  const auto pageOne = Headless({"quillwire", "/0"}, {Letter('i')});
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.name);
    e2e::Tmux tmux(ProgramScript(scratch_, "/0", kShellTraps));
    ASSERT_TRUE(e2e::NoDifference(AwaitScreen(tmux, pageOne.waits[0].model, Offset{}, 5000ms)));
    const pid_t pid = AwaitProgram(tmux);
    ASSERT_GT(pid, 0);
    c.send(tmux, pid);
    EXPECT_TRUE(AwaitState(pid, Gone, kEndingTime)) << "still there, state " << ProcessState(pid);
    ExpectRestored(tmux, std::to_string(128 + c.signal), c.name);
  }
}

TEST_F(Faults, EndingSignalsRestoreTheTerminalDuringTheTitle) {
  const auto title = Headless({"quillwire"}, {Letter('x')});
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.name);
    e2e::Tmux tmux(ProgramScript(scratch_, "", kShellTraps));
    const pid_t pid = AwaitProgram(tmux);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(AwaitText(tmux, "\xe2", 3000ms)) << "the title never started drawing";
    std::this_thread::sleep_for(300ms);
    ASSERT_NE(ScreenDifference(tmux.Capture(), title.waits[0].model, Offset{}), "")
        << "the title was already complete: nothing was interrupted";
    c.send(tmux, pid);
    EXPECT_TRUE(AwaitState(pid, Gone, kEndingTime)) << "still there, state " << ProcessState(pid);
    ExpectRestored(tmux, std::to_string(128 + c.signal), c.name);
  }
}

// Stopped and continued from outside (kill -STOP cannot be caught, so the terminal stays as it
// was): on SIGCONT the program takes the terminal again and draws the whole screen.
TEST_F(Faults, StoppedAndContinuedFromOutsideRedrawsTheScreen) {
  const std::vector<Key> keys = {Letter('w'), kEscape, Letter('i')};
  const auto expected = Headless({"quillwire", "/0"}, keys);
  ASSERT_EQ(expected.waits.size(), keys.size());
  e2e::Tmux tmux(ProgramScript(scratch_, "/0", ""));
  const pid_t pid = AwaitProgram(tmux);
  ASSERT_GT(pid, 0);
  Walk(tmux, expected, keys, 0, 1, Offset{}, "before the stop");
  ASSERT_TRUE(e2e::NoDifference(AwaitScreen(tmux, expected.waits[1].model, Offset{}, 3000ms)));
  ::kill(pid, SIGSTOP);
  ASSERT_TRUE(AwaitState(
      pid, [](char s) { return s == 'T'; }, 2000ms));
  // Meanwhile something else takes the terminal back to its main screen and writes there.
  const std::string tty = tmux.Run("display-message -p -t main '#{pane_tty}'");
  ASSERT_FALSE(tty.empty());
  WriteFile(tty.substr(0, tty.size() - 1), "\x1b[?1049lsomething else was here\r\n");
  ASSERT_TRUE(AwaitText(tmux, "something else was here", 2000ms));
  ::kill(pid, SIGCONT);
  Walk(tmux, expected, keys, 1, keys.size(), Offset{}, "after SIGCONT");
  ExpectRestored(tmux, "0", "stopped and continued");
}

// ---- The terminal closed under the program ----

struct HangupCase {
  const char* name;
  const char* tmuxCommand;
  const char* before;  // shell lines before the program starts
  const char* args;
};

const HangupCase kHangupCases[] = {
    {"kill-pane at Page One", "kill-pane -t main", "", "/0"},
    {"kill-session at Page One", "kill-session -t main", "", "/0"},
    {"kill-pane during the title", "kill-pane -t main", "", ""},
    {"kill-session during the title", "kill-session -t main", "", ""},
    // Started under nohup's rule: hangups ignored, so only the dead terminal can end it.
    {"kill-pane, hangups ignored", "kill-pane -t main", "trap '' HUP", "/0"},
    {"kill-pane, hangups ignored, during the title", "kill-pane -t main", "trap '' HUP", ""},
};

TEST_F(Faults, AClosedTerminalEndsTheProgramAtOnce) {
  const NoLeakCheckAtExit noLeakCheck;
  const auto title = Headless({"quillwire"}, {Letter('x')});
  for (const HangupCase& c : kHangupCases) {
    SCOPED_TRACE(c.name);
    e2e::Tmux tmux(ProgramScript(scratch_, c.args, c.before, false));
    const pid_t pid = AwaitProgram(tmux);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(AwaitText(tmux, "\xe2", 3000ms)) << "nothing drawn";
    std::this_thread::sleep_for(200ms);
    if (c.args[0] == '\0') {
      ASSERT_NE(ScreenDifference(tmux.Capture(), title.waits[0].model, Offset{}), "")
          << "the title was already complete";
    }
    std::remove((scratch_ / "status").c_str());
    tmux.Run(c.tmuxCommand);
    const bool gone = AwaitState(pid, Gone, kEndingTime);
    if (!gone) {
      const long before = CpuTicks(pid);
      std::this_thread::sleep_for(500ms);
      const long after = CpuTicks(pid);
      ADD_FAILURE() << "the program is still there " << kEndingTime.count()
                    << " ms after its terminal closed: state " << ProcessState(pid) << ", "
                    << (after - before) << " CPU ticks in 0.5 s";
      ::kill(pid, SIGKILL);
    } else if (c.before[0] != '\0') {
      // The shell ignores hangups too and outlives the terminal: the program's end was the end
      // of its input, status 0.
      const auto deadline = Clock::now() + 2000ms;
      while (ReadFile(scratch_ / "status").empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
      }
      EXPECT_EQ(ReadFile(scratch_ / "status"), "0\n");
    }
  }
}

// ---- Ctrl-Z and fg ----

// An interactive shell with job control. dash leaves the terminal as the stopped program left
// it, so its prompt only works when the program gave the terminal back; bash restores it
// itself, and is there for the common case.
const char* const kInteractiveShells[] = {"dash -i", "bash --norc --noprofile -i"};

// The pane's command that runs `shell` interactively, with the prompt AwaitPrompt waits for.
std::string InteractiveShell(const Scratch& scratch, const std::string& shell) {
  WriteFile(scratch / "shell.sh", "PS1='qw-prompt> ' exec " + shell + "\n");
  return "exec sh " + (scratch / "shell.sh");
}

bool AwaitPrompt(e2e::Tmux& tmux) {
  return AwaitText(tmux, "qw-prompt>", 3000ms);
}

// Types `line` at the shell's prompt and gives the reader it starts (0 if none starts).
pid_t RunAtPrompt(e2e::Tmux& tmux, const std::string& line) {
  Type(tmux, line);
  tmux.SendKey("Enter");
  return AwaitProgram(tmux);
}

struct SuspendCase {
  const char* where;
  std::string args;
  std::vector<Key> keys;
  int stopAt;  // Ctrl-Z comes at this key wait; -1: while the title is still being drawn
  int width = 80, height = 25;  // the pane is resized to this while the program is stopped
};

// Prints the terminal's icanon and echo flags, as a shell user would check them by hand.
const char* const kPrintTerminalFlags =
    "printf 'QW-%s-FLAGS\\n' \"$(stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
    "tr '\\n' ,)\"";

// Brings the program to where Ctrl-Z comes: part way through the title, or at a key wait.
void RunUpToCtrlZ(e2e::Tmux& tmux, const ScenarioResult& expected, const SuspendCase& c,
                  std::size_t resumeAt) {
  if (c.stopAt < 0) {
    ASSERT_TRUE(AwaitText(tmux, "\xe2", 3000ms)) << "the title never started drawing";
    std::this_thread::sleep_for(300ms);
    ASSERT_NE(ScreenDifference(tmux.Capture(), expected.waits[0].model, Offset{}), "")
        << "the title was already complete";
  } else {
    Walk(tmux, expected, c.keys, 0, resumeAt, Offset{}, "before Ctrl-Z");
    ASSERT_TRUE(
        e2e::NoDifference(AwaitScreen(tmux, expected.waits[resumeAt].model, Offset{}, 3000ms)));
  }
}

// Ctrl-Z stops the program and leaves the shell's prompt on the normal screen, taking commands.
void StopAndCheckTheShell(e2e::Tmux& tmux, pid_t pid) {
  tmux.SendKey("C-z");
  ASSERT_TRUE(AwaitState(
      pid, [](char s) { return s == 'T'; }, 2000ms))
      << "not stopped: state " << ProcessState(pid);
  ASSERT_TRUE(AwaitText(tmux, "Stopped", 2000ms)) << tmux.CaptureText();
  EXPECT_EQ(AlternateScreen(tmux), "0\n");
  EXPECT_NE(tmux.CaptureText().find("QW-BEFORE"), std::string::npos) << tmux.CaptureText();
  // The prompt takes a command: typed characters echo and Enter ends the line.
  Type(tmux, kPrintTerminalFlags);
  tmux.SendKey("Enter");
  EXPECT_TRUE(AwaitText(tmux, "QW-icanon,echo,-FLAGS", 2000ms))
      << "the stopped program left the terminal unusable:\n"
      << tmux.CaptureText();
}

// fg brings it back fully drawn, in the pane's size now; it ends as the keys say, with status 0,
// and leaves the terminal as it found it.
void ResumeAndCheckTheEnd(e2e::Tmux& tmux, pid_t pid, const ScenarioResult& expected,
                          const SuspendCase& c, std::size_t resumeAt) {
  if (c.width != 80 || c.height != 25) tmux.Resize(c.width, c.height);
  Type(tmux, "fg");
  tmux.SendKey("Enter");
  ASSERT_TRUE(AwaitState(
      pid, [](char s) { return s == 'S' || s == 'R'; }, 2000ms));
  // Fully drawn again on the fresh alternate screen, and the keys still act.
  Walk(tmux, expected, c.keys, resumeAt, c.keys.size(), Centred(c.width, c.height), "after fg");
  EXPECT_TRUE(AwaitState(pid, Gone, kEndingTime));
  Type(tmux, "echo QW-EXIT=$?");
  tmux.SendKey("Enter");
  EXPECT_TRUE(AwaitText(tmux, "QW-EXIT=0\n", 2000ms)) << tmux.CaptureText();
  Type(tmux, kPrintTerminalFlags);
  tmux.SendKey("Enter");
  const auto deadline = Clock::now() + 2000ms;
  while (Count(tmux.CaptureText(), "QW-icanon,echo,-FLAGS") < 2 && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Count(tmux.CaptureText(), "QW-icanon,echo,-FLAGS"), 2u) << tmux.CaptureText();
  EXPECT_EQ(AlternateScreen(tmux), "0\n");
}

TEST_F(Faults, CtrlZStopsTheProgramAndFgBringsItBackRedrawn) {
  const SuspendCase cases[] = {
      {"in a section menu", "/0", {Letter('a'), kEscape, Letter('i')}, 1},
      {"during the title", "", {Letter('x'), Letter('x'), Letter('i')}, -1},
      {"resized while stopped", "/0", {Letter('s'), kEscape, Letter('i')}, 1, 100, 30},
  };
  for (const SuspendCase& c : cases) {
    std::vector<std::string> args = {"quillwire"};
    if (!c.args.empty()) args.push_back(c.args);
    const auto expected = Headless(args, c.keys, scratch_.path());
    ASSERT_EQ(expected.waits.size(), c.keys.size());
    for (const char* shell : kInteractiveShells) {
      SCOPED_TRACE(std::string(shell) + ", " + c.where);
      e2e::Tmux tmux(InteractiveShell(scratch_, shell));
      ASSERT_TRUE(AwaitPrompt(tmux)) << tmux.CaptureText();
      const pid_t pid =
          RunAtPrompt(tmux, "cd '" + scratch_.path() +
                                "'; echo QW-BEF''ORE; env COLORTERM= " + kReader + " " + c.args);
      ASSERT_GT(pid, 0);
      const std::size_t resumeAt = c.stopAt < 0 ? 0 : static_cast<std::size_t>(c.stopAt);
      ASSERT_NO_FATAL_FAILURE(RunUpToCtrlZ(tmux, expected, c, resumeAt));
      ASSERT_NO_FATAL_FAILURE(StopAndCheckTheShell(tmux, pid));
      ASSERT_NO_FATAL_FAILURE(ResumeAndCheckTheEnd(tmux, pid, expected, c, resumeAt));
    }
  }
}

// The terminal closed while the program is stopped: the kernel wakes the stopped job with a
// hangup, and it must end rather than wait for a terminal that is gone.
TEST_F(Faults, ATerminalClosedWhileTheProgramIsStoppedEndsIt) {
  const NoLeakCheckAtExit noLeakCheck;
  for (const char* shell : kInteractiveShells) {
    SCOPED_TRACE(shell);
    e2e::Tmux tmux(InteractiveShell(scratch_, shell));
    ASSERT_TRUE(AwaitPrompt(tmux)) << tmux.CaptureText();
    const pid_t pid = RunAtPrompt(tmux, "env COLORTERM= " + kReader + " /0");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(AwaitText(tmux, "PageOne", 3000ms));
    tmux.SendKey("C-z");
    ASSERT_TRUE(AwaitState(
        pid, [](char s) { return s == 'T'; }, 2000ms));
    tmux.Run("kill-pane -t main");
    if (!AwaitState(pid, Gone, kEndingTime)) {
      ADD_FAILURE() << "still there " << kEndingTime.count()
                    << " ms after its terminal closed: state " << ProcessState(pid);
      ::kill(pid, SIGKILL);
    }
  }
}

// A job the shell ends with kill %1 (SIGTERM, then SIGCONT): stopped with Ctrl-Z, stopped and
// sent on with bg, started in the background with &, or stopped from outside (SIGSTOP, which
// cannot be caught, so the reader still holds its modes and the shell took the terminal back).
// It ends within a second, never stopped again for touching the terminal from the background
// ("Stopped (tty output)"), and the terminal is the shell's again.
struct BackgroundCase {
  const char* what;
  const char* before;  // typed before the command line
  const char* start;   // after the command line
  const char* stop;  // "C-z", "STOP" (kill -STOP from outside) or "" (it starts in the background)
  const char* then;  // a command before kill %1, or ""
  bool screenLeft;   // the reader had the terminal when it stopped and gave it back
};

const BackgroundCase kBackgroundCases[] = {
    {"stopped with Ctrl-Z", "", "", "C-z", "", true},
    {"stopped with Ctrl-Z, then bg", "", "", "C-z", "bg", true},
    {"started with &", "", " &", "", "", true},
    // SIGTTOU ignored: nothing stops a background job that changes the terminal's modes.
    {"started with & and SIGTTOU ignored", "trap '' TTOU; ", " &", "", "", true},
    {"stopped from outside with SIGSTOP", "", "", "STOP", "", false},
};

void StopInTheShell(e2e::Tmux& tmux, pid_t pid, const BackgroundCase& c) {
  if (c.stop[0] != '\0') {
    ASSERT_TRUE(AwaitText(tmux, "PageOne", 3000ms)) << tmux.CaptureText();
    ASSERT_EQ(tmux.AwaitKeyWait(), "");
  }
  if (std::string(c.stop) == "C-z") tmux.SendKey("C-z");
  if (std::string(c.stop) == "STOP") ::kill(pid, SIGSTOP);
  if (c.stop[0] != '\0') {
    ASSERT_TRUE(AwaitState(
        pid, [](char s) { return s == 'T'; }, 2000ms))
        << "not stopped: state " << ProcessState(pid);
  }
  ASSERT_TRUE(AwaitText(tmux, "[1]", 2000ms)) << "the shell has no job:\n" << tmux.CaptureText();
  if (c.then[0] != '\0') {
    Type(tmux, c.then);
    tmux.SendKey("Enter");
  }
  std::this_thread::sleep_for(300ms);  // the job as the shell sees it: running or stopped
  // Meanwhile the terminal is the shell's: its modes, and its own screen where it had it back.
  Type(tmux, std::string("clear; ") + kPrintTerminalFlags);
  tmux.SendKey("Enter");
  EXPECT_TRUE(AwaitText(tmux, "QW-icanon,echo,-FLAGS", 2000ms))
      << "the terminal was changed from the background:\n"
      << tmux.CaptureText();
  if (c.screenLeft) {
    EXPECT_EQ(AlternateScreen(tmux), "0\n") << "the screen was taken";
  }
}

TEST_F(Faults, KillPercentOneEndsAStoppedOrBackgroundReaderWithinASecond) {
  for (const BackgroundCase& c : kBackgroundCases) {
    SCOPED_TRACE(c.what);
    e2e::Tmux tmux(InteractiveShell(scratch_, kInteractiveShells[1]));
    ASSERT_TRUE(AwaitPrompt(tmux)) << tmux.CaptureText();
    const pid_t pid = RunAtPrompt(tmux, c.before + ("env COLORTERM= " + kReader + " /0") + c.start);
    ASSERT_GT(pid, 0);
    ASSERT_NO_FATAL_FAILURE(StopInTheShell(tmux, pid, c));
    Type(tmux, "kill %1");
    tmux.SendKey("Enter");
    const auto sent = Clock::now();
    if (!AwaitState(pid, Gone, 1000ms)) {
      ADD_FAILURE() << "still there a second after kill %1: state " << ProcessState(pid) << "\n"
                    << tmux.CaptureText();
      ::kill(pid, SIGKILL);
      continue;
    }
    EXPECT_LT(Clock::now() - sent, 1000ms);
    Type(tmux, std::string("clear; ") + kPrintTerminalFlags);
    tmux.SendKey("Enter");
    EXPECT_TRUE(AwaitText(tmux, "QW-icanon,echo,-FLAGS", 2000ms)) << tmux.CaptureText();
    EXPECT_TRUE(AwaitText(tmux, "Terminated", 2000ms)) << tmux.CaptureText();
    if (c.screenLeft) {
      EXPECT_EQ(AlternateScreen(tmux), "0\n");
    }
  }
}

// Started in the background, the reader waits for the terminal without touching it (stopped by
// SIGTTOU, as a job that wants its terminal; the shell's screen is untouched); fg gives it the
// terminal, and it starts as it would have in the foreground.
TEST_F(Faults, AReaderStartedInTheBackgroundStartsWhenBroughtToTheForeground) {
  e2e::Tmux tmux(InteractiveShell(scratch_, kInteractiveShells[1]));
  ASSERT_TRUE(AwaitPrompt(tmux)) << tmux.CaptureText();
  const pid_t pid = RunAtPrompt(tmux, "env COLORTERM= " + kReader + " /0 &");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(AwaitState(
      pid, [](char s) { return s == 'T'; }, 2000ms))
      << "not waiting stopped: state " << ProcessState(pid);
  Type(tmux, "jobs");
  tmux.SendKey("Enter");
  EXPECT_TRUE(AwaitText(tmux, "Stopped", 2000ms)) << tmux.CaptureText();
  EXPECT_EQ(AlternateScreen(tmux), "0\n") << "the screen was taken from the background";
  Type(tmux, "fg");
  tmux.SendKey("Enter");
  const auto pageOne = Headless({"quillwire", "/0"}, {Letter('i')});
  EXPECT_TRUE(e2e::NoDifference(AwaitScreen(tmux, pageOne.waits[0].model, Offset{}, 3000ms)));
  SendWhenWaiting(tmux, "i", true);
  EXPECT_TRUE(AwaitState(pid, Gone, kEndingTime));
  Type(tmux, "echo QW-EXIT=$?; " + std::string(kPrintTerminalFlags));
  tmux.SendKey("Enter");
  EXPECT_TRUE(AwaitText(tmux, "QW-EXIT=0\n", 2000ms)) << tmux.CaptureText();
  EXPECT_TRUE(AwaitText(tmux, "QW-icanon,echo,-FLAGS", 2000ms)) << tmux.CaptureText();
}

}  // namespace
