// The real binary under faults and load: signals, a terminal closed under it, Ctrl-Z and fg,
// resizing in the middle of things, input cut off inside an escape sequence, saves that cannot
// be done, and a storm of random keys. After every way out the terminal must be the shell's
// again: canonical input and echo back on, the alternate screen left.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "e2e/key_wait.h"
#include "e2e/pty_session.h"
#include "e2e/reader_keys.h"
#include "e2e/tmux_driver.h"
#include "shell/program.h"
#include "support/files.h"
#include "support/scenario.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::RunScenario;
using testing_support::ScenarioResult;

const std::string kBinary = QW_BINARY_DIR "/src/quillwire";

// The user the program runs as where the test runs as root, so that file permissions count.
constexpr uid_t kNobody = 65534;

// How long the program may take to end once told to.
constexpr std::chrono::milliseconds kEndingTime{2000};

// While a test closes the terminal under the program. Built with AddressSanitizer, the program
// runs the leak checker on its way out, which stops the process with ptrace; the SIGCONT that a
// hangup sends to the terminal's process group can undo that stop, and the checker then waits
// forever at full CPU (seen in a full run). That race is the sanitizer runtime's, not the
// reader's, so these tests turn the exit-time leak check off; every other test keeps it.
class NoLeakCheckAtExit {
 public:
  NoLeakCheckAtExit() {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    saved_ = options != nullptr ? options : "";
    had_ = options != nullptr;
    ::setenv("ASAN_OPTIONS", (saved_ + ":detect_leaks=0").c_str(), 1);
#endif
  }
  ~NoLeakCheckAtExit() {
#if defined(__SANITIZE_ADDRESS__)
    if (had_) {
      ::setenv("ASAN_OPTIONS", saved_.c_str(), 1);
    } else {
      ::unsetenv("ASAN_OPTIONS");
    }
#endif
  }
  NoLeakCheckAtExit(const NoLeakCheckAtExit&) = delete;
  NoLeakCheckAtExit& operator=(const NoLeakCheckAtExit&) = delete;

#if defined(__SANITIZE_ADDRESS__)  // only a sanitized build has a leak check to turn off

 private:
  std::string saved_;  // ASAN_OPTIONS as it was
  bool had_ = false;   // whether it was set at all
#endif
};

// In a child: becomes the reader with these arguments.
[[noreturn]] void ExecReader(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(kBinary.c_str(), argv.data());
  std::_Exit(127);
}

// ---- Keys ----

using e2e::IsBlank;
using e2e::kEnter;
using e2e::kEscape;
using e2e::Key;
using e2e::kF1;
using e2e::kF2;
using e2e::kPgDn;
using e2e::Letter;
using e2e::Letters;

std::vector<Key> Join(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- The pane against the headless console ----

// Where the 80x25 screen sits in a pane of this size (the program centres it).
struct Offset {
  int top = 0;
  int left = 0;
  int width = 80;
  int height = 25;
};

Offset Centred(int width, int height) {
  return Offset{(height - 25) / 2, (width - 80) / 2, width, height};
}

// Empty when the pane shows the model at the offset, with nothing but blanks around it;
// otherwise what is wrong around it, or both pictures and the cells that differ.
std::string Difference(const e2e::Pane& pane, const console::ScreenModel& model, Offset at) {
  for (int row = 1; row <= at.height; ++row) {
    for (int column = 1; column <= at.width; ++column) {
      const int r = row - at.top, c = column - at.left;
      if (r >= 1 && r <= 25 && c >= 1 && c <= 80) continue;
      const e2e::PaneCell& seen = pane.At(row, column);
      if (!IsBlank(seen.character) || seen.background != 0) {
        std::ostringstream out;
        out << "row " << row << " column " << column << " outside the screen shows U+" << std::hex
            << static_cast<int>(seen.character) << std::dec << " bg " << seen.background << "\n"
            << "pane:\n"
            << pane.Text();
        return out.str();
      }
    }
  }
  return e2e::ModelDifference(pane, model, at.top, at.left);
}

std::string AwaitScreen(e2e::Tmux& tmux, const console::ScreenModel& model, Offset at,
                        std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  std::string difference;
  do {
    difference = Difference(tmux.Capture(), model, at);
    if (difference.empty()) return difference;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return difference;
}

bool AwaitText(e2e::Tmux& tmux, const std::string& text, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  do {
    if (tmux.CaptureText().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return false;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The headless twin runs in this process, so it is nobody for its run only: the effective user
// and group (what file permissions go by) and no supplementary groups, with root kept as the
// saved user to come back to once the run has ended.
std::vector<gid_t> g_rootGroups;

void DropToNobody() {
  g_rootGroups.assign(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)), 0);
  if (::getgroups(static_cast<int>(g_rootGroups.size()), g_rootGroups.data()) < 0 ||
      ::setgroups(0, nullptr) != 0 || ::setresgid(-1, kNobody, -1) != 0 ||
      ::setresuid(-1, kNobody, -1) != 0) {
    std::abort();
  }
}

void BackToRoot() {
  if (::setresuid(-1, 0, -1) != 0 || ::setresgid(-1, 0, -1) != 0 ||
      ::setgroups(g_rootGroups.size(), g_rootGroups.data()) != 0) {
    std::abort();
  }
}

// What the headless console shows at every key wait for the same keys, run in `folder`.
ScenarioResult Headless(const std::vector<std::string>& args, const std::vector<Key>& keys,
                        const std::string& folder = "/tmp", bool asNobody = false) {
  testing_support::Script script;
  for (const Key& key : keys) script.Batch(key.bytes);
  ScenarioResult result = RunScenario(script, [args, folder, asNobody] {
    if (asNobody) DropToNobody();
    if (chdir(folder.c_str()) != 0) return;
    testing_support::RunMagazine(args);
  });
  if (asNobody) BackToRoot();
  return result;
}

// Sends a tmux key once the reader waits for it.
void SendWhenWaiting(e2e::Tmux& tmux, const std::string& key, bool literal = false) {
  ASSERT_EQ(tmux.AwaitKeyWait(), "") << "the reader does not wait for " << key << "\n"
                                     << tmux.CaptureText();
  tmux.SendKey(key, literal);
}

// Presses keys[from, to) in tmux; before each, the pane must show the headless screen of that
// wait, and the reader must be waiting for the key.
void Walk(e2e::Tmux& tmux, const ScenarioResult& expected, const std::vector<Key>& keys,
          std::size_t from, std::size_t to, Offset at, const std::string& what) {
  ASSERT_GE(expected.waits.size(), to) << what;
  for (std::size_t i = from; i < to; ++i) {
    const std::string difference =
        AwaitScreen(tmux, expected.waits[i].model, at, i == 0 ? 8000ms : 3000ms);
    ASSERT_TRUE(e2e::NoDifference(difference))
        << what << ": before key " << i << " (" << keys[i].tmux << ")";
    ASSERT_EQ(tmux.AwaitKeyWait(), "")
        << what << ": the reader does not wait for key " << i << " (" << keys[i].tmux << ")";
    tmux.SendKey(keys[i].tmux, keys[i].literal);
  }
}

// ---- Folders, scripts and processes ----

using Scratch = testing_support::ScratchFolder;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The shell lines that start the program in a pane and then show how it left the terminal:
// its exit status, the stty flags icanon and echo, and the shell's own screen (QW-BEFORE was
// written there before the program started).
const char kReport[] =
    "echo \"QW-EXIT=$?\"\n"
    "printf 'QW-FLAGS=%s\\n' \"$(stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
    "tr '\\n' ,)\"\n"
    "echo QW-AFTER\n";

// Writes a script that runs the program with `args` in `folder` and returns the command that
// runs it. `before` comes first (traps); with `report`, the shell shows how the terminal was
// left and stays for a while; without, it writes the exit status to the file "status".
std::string ProgramScript(const Scratch& scratch, const std::string& args,
                          const std::string& before, bool report = true,
                          const std::string& prefix = "", const std::string& binary = kBinary) {
  std::string text = "cd '" + scratch.path() + "' || exit 1\nulimit -c 0\n" + before +
                     "\necho QW-BEFORE\n" + prefix + " env COLORTERM= '" + binary + "' " + args +
                     "\n";
  if (report) {
    text += std::string(kReport) + "exec sleep 30\n";
  } else {
    text += "echo $? > status\n";  // where the shell outlives its terminal
  }
  WriteFile(scratch / "run.sh", text);
  return "exec sh " + (scratch / "run.sh");  // the pane's process is this shell
}

// The first child of `parent` named `name`; 0 when there is none.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) {
      found = pid;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// Types text into the pane as it is (a shell command line, say).
void Type(e2e::Tmux& tmux, const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  tmux.Run("send-keys -t main -l '" + quoted + "'");
}

// The program's process, started by the pane's shell.
pid_t AwaitProgram(e2e::Tmux& tmux, std::chrono::milliseconds patience = 3000ms) {
  const auto deadline = Clock::now() + patience;
  do {
    const pid_t shell = tmux.PanePid();
    if (shell > 0) {
      const pid_t pid = ChildNamed(shell, "quillwire");
      if (pid > 0) return pid;
    }
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return 0;
}

// The process state letter (R, S, T, Z, ...), or 0 when there is no such process.
char ProcessState(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

bool AwaitState(pid_t pid, const std::function<bool(char)>& wanted,
                std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  do {
    if (wanted(ProcessState(pid))) return true;
    std::this_thread::sleep_for(10ms);
  } while (Clock::now() < deadline);
  return false;
}

bool Gone(char state) {
  return state == 0 || state == 'Z' || state == 'X';
}

// CPU time used so far, in clock ticks.
long CpuTicks(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime + stime;
}

std::string AlternateScreen(e2e::Tmux& tmux) {
  return tmux.Run("display-message -p -t main '#{alternate_on}'");
}

// After the program: the status the shell saw, the terminal cooked with echo, the alternate
// screen left (the shell's own screen, with what it wrote before, in the pane). A pane that grew
// while the alternate screen was shown is the exception for the shell's screen: tmux 3.2 and
// later redraw the main screen of a grown pane with rows of the alternate one (tmux issue 3510),
// so there only the alternate-screen flag tells.
void ExpectRestored(e2e::Tmux& tmux, const std::string& status, const std::string& what,
                    bool paneGrew = false) {
  ASSERT_TRUE(AwaitText(tmux, "QW-AFTER", 4000ms)) << what << ":\n" << tmux.CaptureText();
  const std::string text = tmux.CaptureText();
  EXPECT_NE(text.find("QW-EXIT=" + status + "\n"), std::string::npos)
      << what << ": exit status " << status << " expected:\n"
      << text;
  EXPECT_NE(text.find("QW-FLAGS=icanon,echo,\n"), std::string::npos) << what << ":\n" << text;
  if (!paneGrew) {
    EXPECT_NE(text.find("QW-BEFORE"), std::string::npos)
        << what << ": the shell's screen is not back:\n"
        << text;
  }
  EXPECT_EQ(AlternateScreen(tmux), "0\n") << what;
  EXPECT_EQ(tmux.Run("display-message -p -t main '#{cursor_flag}'"), "1\n")
      << what << ": the cursor is left hidden";
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (access(kBinary.c_str(), X_OK) != 0) GTEST_SKIP() << "no binary at " << kBinary;
    ASSERT_FALSE(scratch_.path().empty());
    ::signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all it was given
  }
  Scratch scratch_;
};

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

// The shell survives the keyboard's signals (a trapped signal is default again in the program).
const char kShellTraps[] = "trap 'echo QW-SHELL-INT' INT\ntrap 'echo QW-SHELL-QUIT' QUIT";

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
    ASSERT_NE(Difference(tmux.Capture(), title.waits[0].model, Offset{}), "")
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
      ASSERT_NE(Difference(tmux.Capture(), title.waits[0].model, Offset{}), "")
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
    ASSERT_NE(Difference(tmux.Capture(), expected.waits[0].model, Offset{}), "")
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
      WriteFile(scratch_ / "shell.sh", std::string("PS1='qw-prompt> ' exec ") + shell + "\n");
      e2e::Tmux tmux("exec sh " + (scratch_ / "shell.sh"));
      ASSERT_TRUE(AwaitText(tmux, "qw-prompt>", 3000ms)) << tmux.CaptureText();
      Type(tmux, "cd '" + scratch_.path() + "'; echo QW-BEF''ORE; env COLORTERM= " + kBinary + " " +
                     c.args);
      tmux.SendKey("Enter");
      const pid_t pid = AwaitProgram(tmux);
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
    WriteFile(scratch_ / "shell.sh", std::string("PS1='qw-prompt> ' exec ") + shell + "\n");
    e2e::Tmux tmux("exec sh " + (scratch_ / "shell.sh"));
    ASSERT_TRUE(AwaitText(tmux, "qw-prompt>", 3000ms)) << tmux.CaptureText();
    Type(tmux, "env COLORTERM= " + kBinary + " /0");
    tmux.SendKey("Enter");
    const pid_t pid = AwaitProgram(tmux);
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
    WriteFile(scratch_ / "shell.sh", "PS1='qw-prompt> ' exec bash --norc --noprofile -i\n");
    e2e::Tmux tmux("exec sh " + (scratch_ / "shell.sh"));
    ASSERT_TRUE(AwaitText(tmux, "qw-prompt>", 3000ms)) << tmux.CaptureText();
    Type(tmux, c.before + ("env COLORTERM= " + kBinary + " /0") + c.start);
    tmux.SendKey("Enter");
    const pid_t pid = AwaitProgram(tmux);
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
  WriteFile(scratch_ / "shell.sh", "PS1='qw-prompt> ' exec bash --norc --noprofile -i\n");
  e2e::Tmux tmux("exec sh " + (scratch_ / "shell.sh"));
  ASSERT_TRUE(AwaitText(tmux, "qw-prompt>", 3000ms)) << tmux.CaptureText();
  Type(tmux, "env COLORTERM= " + kBinary + " /0 &");
  tmux.SendKey("Enter");
  const pid_t pid = AwaitProgram(tmux);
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
    ASSERT_NE(Difference(tmux.Capture(), expected.waits[0].model, Offset{}), "")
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

// ---- Input cut off ----

struct Outcome {
  bool ended = false;
  int status = -1;  // the exit status, or 128 + the signal that ended it
  double seconds = 0;
};

// Runs the program with standard input a pipe holding `input` (then closed) and standard output
// /dev/null; kills it when it has not ended after `patience`.
Outcome RunOnPipe(const std::vector<std::string>& args, const std::string& input,
                  std::chrono::milliseconds patience) {
  Outcome outcome;
  int in[2];
  if (::pipe(in) != 0) return outcome;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    ExecReader(args);
  }
  ::close(in[0]);
  const ssize_t written = ::write(in[1], input.data(), input.size());
  (void)written;
  ::close(in[1]);
  int wstatus = 0;
  const auto deadline = start + patience;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
      outcome.ended = true;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!outcome.ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
    return outcome;
  }
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

TEST_F(Faults, InputCutOffInsideAnEscapeSequenceEndsTheProgram) {
  const std::string inputs[] = {
      "\x1b[",                          // the example: a control sequence just begun
      "\x1b",                           // a lone ESC
      "\x1bO",                          // an SS3 key begun
      "\x1b[1;5",                       // parameters, no final byte
      "\x1b[[",                         // the Linux console's function keys begun
      "\x1b[6",                         // PgDn without its ~
      "\xe2\x96",                       // a UTF-8 character broken off
      "\x1b\xe2",                       // ESC and a broken UTF-8 character
      "a\x1b[",                         // a section opened, then cut off
      "\x1b[" + std::string(200, '1'),  // an overlong sequence
      "",                               // nothing at all
  };
  const std::vector<std::vector<std::string>> argSets = {{"/0"}, {}, {"-"}};
  for (const auto& args : argSets) {
    for (const std::string& input : inputs) {
      std::string shown;
      for (unsigned char c : input.substr(0, 12)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        shown += hex;
      }
      SCOPED_TRACE("input " + shown + (args.empty() ? "" : " with " + args[0]));
      const Outcome outcome = RunOnPipe(args, input, 5000ms);
      ASSERT_TRUE(outcome.ended) << "still running after 5 s: it hangs on the unfinished input";
      EXPECT_EQ(outcome.status, 0);
      EXPECT_LT(outcome.seconds, 1.5);
    }
  }
}

// The same with the screen on the terminal: the input ends, the screen is given back.
TEST_F(Faults, InputCutOffWithTheScreenOnTheTerminalEndsAndRestoresIt) {
  const char* const inputs[] = {"\\033[", "\\033", "a\\033[1;"};  // printf formats
  for (const char* args : {"/0", ""}) {
    for (const char* input : inputs) {
      SCOPED_TRACE(std::string("printf '") + input + "' | quillwire " + args);
      e2e::Tmux tmux(
          ProgramScript(scratch_, args, "", true, std::string("printf '") + input + "' |"));
      ExpectRestored(tmux, "0", input);
    }
  }
}

// One step of the escape test: a key the headless console gets too, or bytes only the terminal
// sends (a sequence cut off, which gives the program no key at all). Each step is sent once the
// reader waits for a key again: after the escape wait of an ESC sent before it.
struct EscapeStep {
  Key key;
  std::string sendKeys;  // arguments of tmux send-keys; empty: the key's own; "-": none, the key
                         // came with the step before
  bool headless;         // the headless console gets the key
};

TEST_F(Faults, AnEscapeAloneIsOneKeyAndAnEscapeThenALetterAreTwo) {
  const Key none{"", "ESC [", false};
  const std::vector<EscapeStep> steps = {
      {kEscape, "", true},          // at Page One: nothing
      {Letter('a'), "", true},      // Announcements
      {kEscape, "", true},          // back to Page One,
      {Letter('n'), "", true},      // and N after its escape wait is N: Sablecove News
      {kEscape, "", true},          // back
      {kEscape, "Escape n", true},  // ESC and N in one read, as a multiplexer sends them
                                    // close together: ESC (nothing at Page One),
      {Letter('n'), "-", true},     // then N, which no flush takes: Sablecove News
      {kEscape, "", true},          // back
      {none, "-l '\x1b['", false},  // a sequence begun and never ended: nothing,
      {Letter('a'), "", true},      // and the next letter is a key of its own
      {kEscape, "", true},          // back, and a sequence longer than any key,
      {none, "-l '\x1b[" + std::string(40, '1') + "'", false},
      {Letter('n'), "", true},  // which must not swallow the next letter either
      {kEscape, "", true},
      {Letter('i'), "", true},
  };
  std::vector<Key> keys;
  for (const EscapeStep& step : steps) {
    if (step.headless) keys.push_back(step.key);
  }
  const auto expected = Headless({"quillwire", "/0"}, keys);
  ASSERT_EQ(expected.waits.size(), keys.size());
  // The test means something only if the readings differ: ESC and N in one read opens the news,
  // which Page One does not show.
  ASSERT_NE(testing_support::ScreenText(expected.waits[5].model),
            testing_support::ScreenText(expected.waits[7].model));

  e2e::Tmux tmux(ProgramScript(scratch_, "/0", ""));
  std::size_t wait = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const EscapeStep& step = steps[i];
    if (step.sendKeys == "-") {  // sent with the step before
      ++wait;
      continue;
    }
    ASSERT_TRUE(e2e::NoDifference(
        AwaitScreen(tmux, expected.waits[wait].model, Offset{}, i == 0 ? 5000ms : 3000ms)))
        << "before step " << i << " (" << step.key.tmux << ")";
    ASSERT_EQ(tmux.AwaitKeyWait(), "") << "before step " << i << " (" << step.key.tmux << ")";
    if (step.sendKeys.empty()) {
      tmux.SendKey(step.key.tmux, step.key.literal);
    } else {
      tmux.Run("send-keys -t main " + step.sendKeys);
    }
    if (step.headless) ++wait;
  }
  ExpectRestored(tmux, "0", "escape keys");
}

// ---- Saves that cannot be done ----

struct SaveCase {
  const char* name;     // the file name typed into the dialog (relative to the scratch folder)
  const char* message;  // what the reader is told; empty: saved
  std::function<void(const Scratch&)> prepare;
  std::function<void(const Scratch&)> check;  // what must be true of the files afterwards
};

const char kSavedHeader[] = "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine";

void Own(const std::string& path) {
  if (geteuid() == 0 && ::chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << path;
}

const SaveCase kSaveCases[] = {
    // A device is no file to save to (it would take the article in place of a file).
    {"/dev/full", "cannot open", [](const Scratch&) {}, [](const Scratch&) {}},
    {"no-such-folder/article.txt", "cannot open", [](const Scratch&) {},
     [](const Scratch& s) { EXPECT_FALSE(Exists(s / "no-such-folder")) << "a folder was made"; }},
    {"read-only.txt", "cannot open",
     [](const Scratch& s) {
       WriteFile(s / "read-only.txt", "KEEP\n");
       Own(s / "read-only.txt");
       ::chmod((s / "read-only.txt").c_str(), 0444);
     },
     [](const Scratch& s) { EXPECT_EQ(ReadFile(s / "read-only.txt"), "KEEP\n"); }},
    {"locked/article.txt", "cannot open",
     [](const Scratch& s) {
       ::mkdir((s / "locked").c_str(), 0755);
       Own(s / "locked");
       ::chmod((s / "locked").c_str(), 0555);
     },
     [](const Scratch& s) { EXPECT_FALSE(Exists(s / "locked/article.txt")); }},
    {"a-folder", "cannot open",
     [](const Scratch& s) {
       ::mkdir((s / "a-folder").c_str(), 0755);
       Own(s / "a-folder");
     },
     [](const Scratch& s) { EXPECT_FALSE(Exists(s / "a-folder/article.txt")); }},
    // The same dialog, the same user: a plain name is saved, so the failures above are theirs.
    {"saved.txt", "", [](const Scratch&) {},
     [](const Scratch& s) {
       EXPECT_EQ(ReadFile(s / "saved.txt").rfind(kSavedHeader, 0), 0u) << "not saved";
     }},
};

TEST_F(Faults, SavesThatCannotBeDoneAreReportedAndNothingIsClaimed) {
  // Root may write anywhere: the program then runs as nobody, in a folder nobody owns.
  const bool asNobody = geteuid() == 0;
  if (asNobody && std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "running as root and no setpriv to run the program as another user: "
                    "permissions cannot make a save fail here";
  }
  Own(scratch_.path());
  const std::string prefix = asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  // A checkout in a folder closed to other users (mktemp -d makes them so) keeps nobody from
  // the binary itself: nobody then runs a copy of it from the test's own folder.
  std::string binary = kBinary;
  if (asNobody && std::system((prefix + " test -x '" + kBinary + "'").c_str()) != 0) {
    binary = scratch_ / "quillwire-copy";
    ASSERT_EQ(std::system(
                  ("cp '" + kBinary + "' '" + binary + "' && chmod 755 '" + binary + "'").c_str()),
              0);
  }
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.name);
    c.prepare(scratch_);
    // Through the masthead to Humor and Fun, its third article, a page on, and F2.
    std::vector<Key> keys = {Letter('.'), Letter('.'), Letter('h'), Letter('c'), kPgDn, kF2};
    const std::size_t enter = keys.size() + std::strlen(c.name);
    keys = Join(keys, Letters(c.name));
    keys.push_back(kEnter);
    if (c.message[0] != '\0') keys.push_back(Letter('x'));  // the notice waits for a key
    keys.push_back(kEscape);
    keys.push_back(Letter('i'));
    // The headless twin gets the same files and user, and must not leave its own save behind.
    const auto expected = Headless({"quillwire", "-"}, keys, scratch_.path(), asNobody);
    ASSERT_EQ(expected.waits.size(), keys.size());
    std::remove((scratch_ / "saved.txt").c_str());
    c.prepare(scratch_);
    const std::string notice = testing_support::ScreenText(expected.waits[enter + 1].model);
    if (c.message[0] != '\0') {
      ASSERT_NE(notice.find(c.message), std::string::npos)
          << "the headless console does not report the failure:\n"
          << notice;
    }

    for (const char* other : {"cannot open", "cannot write"}) {
      if (std::strcmp(other, c.message) != 0) {
        EXPECT_EQ(notice.find(other), std::string::npos) << notice;
      }
    }

    // The real program shows the same screens, the notice among them.
    e2e::Tmux tmux(ProgramScript(scratch_, "-", "", true, prefix, binary));
    Walk(tmux, expected, keys, 0, keys.size(), Offset{}, c.name);
    ExpectRestored(tmux, "0", c.name);
    c.check(scratch_);
    std::remove((scratch_ / "saved.txt").c_str());
  }
}

// The keys to the save dialog of Humor and Fun's third article, a page on, and a name typed.
std::vector<Key> KeysToSave(const std::string& name) {
  return Join({Letter('.'), Letter('.'), Letter('h'), Letter('c'), kPgDn, kF2}, Letters(name));
}

// Presses the keys to the dialog and the name in the pane, each once the pane shows what the
// headless console shows before it (run in a folder of its own), then Enter.
void TypeName(e2e::Tmux& tmux, const Scratch& scratch, const std::string& name) {
  const std::vector<Key> keys = KeysToSave(name);
  const std::string twin = scratch / "twin";
  ::mkdir(twin.c_str(), 0755);
  const auto expected = Headless({"quillwire", "-"}, keys, twin);
  Walk(tmux, expected, keys, 0, keys.size(), Offset{}, name);
  SendWhenWaiting(tmux, "Enter");
}

// A cell's character where it is ASCII (any blank a space), "?" otherwise.
char Ascii(char32_t character) {
  if (IsBlank(character)) return ' ';
  return character < 0x80 ? static_cast<char>(character) : '?';
}

// Backspace across the row edge of the dialog takes the character off the terminal too: the
// box shows exactly the name the file gets (34 "a", B, C, two Backspaces and Z: "a...aZ").
TEST_F(Faults, TheSaveDialogShowsTheNameThatIsSavedAfterABackspaceAcrossTheRow) {
  const Key backspace{"\b", "BSpace", false};
  const std::string name = std::string(34, 'a') + "Z";
  std::vector<Key> keys = KeysToSave(std::string(34, 'a') + "BC");
  keys.push_back(backspace);
  keys.push_back(backspace);
  keys.push_back(Letter('Z'));
  const std::string twin = scratch_ / "twin";
  ::mkdir(twin.c_str(), 0755);
  const auto expected = Headless({"quillwire", "-"}, keys, twin);
  e2e::Tmux tmux(ProgramScript(scratch_, "-", ""));
  Walk(tmux, expected, keys, 0, keys.size(), Offset{}, "the name");
  // The pane itself: row 11 from column 20 holds the name, row 12 of the box is blank.
  std::string shown;
  const auto deadline = Clock::now() + 3s;
  do {
    const e2e::Pane pane = tmux.Capture();
    shown.clear();
    for (int column = 20; column <= 54; ++column) shown += Ascii(pane.At(11, column).character);
    shown += '|';
    for (int column = 13; column <= 54; ++column) shown += Ascii(pane.At(12, column).character);
    if (shown == name + "|" + std::string(42, ' ')) break;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  EXPECT_EQ(shown, name + "|" + std::string(42, ' '));
  for (const char* key : {"Enter", "Escape"}) SendWhenWaiting(tmux, key);
  SendWhenWaiting(tmux, "i", true);
  ExpectRestored(tmux, "0", "the name");
  EXPECT_EQ(ReadFile(scratch_ / name).rfind(kSavedHeader, 0), 0u) << "not saved as " << name;
}

// A name that is a FIFO (nobody reading it) or a terminal is refused at once: the open neither
// blocks nor writes the article over the screen.
TEST_F(Faults, AFifoOrATerminalAsTheSaveNameIsRefusedWithinASecond) {
  ASSERT_EQ(::mkfifo((scratch_ / "fifo").c_str(), 0644), 0);
  for (const std::string name : {"fifo", "/dev/tty"}) {
    SCOPED_TRACE(name);
    e2e::Tmux tmux(ProgramScript(scratch_, "-", ""));
    TypeName(tmux, scratch_, name);
    const auto start = Clock::now();
    EXPECT_TRUE(AwaitText(tmux, "cannot open " + name, 1000ms)) << tmux.CaptureText();
    EXPECT_LT(Clock::now() - start, 1000ms);
    SendWhenWaiting(tmux, "x", true);
    SendWhenWaiting(tmux, "Escape");
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", name);
  }
}

// Whether the process sleeps in a poll without a timeout that is not a key wait (a wait for
// output to take bytes), in the same call for 100 ms on end.
bool AwaitWaitToWrite(pid_t pid, std::chrono::milliseconds patience) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const auto deadline = Clock::now() + patience;
  std::string last;
  auto since = Clock::now();
  do {
    long reads = -1;
    const std::string call = ReadFile(path);
    long number = -1;
    unsigned long args[3] = {};
    const bool polling =
        std::sscanf(call.c_str(), "%ld %lx %lx %lx", &number, &args[0], &args[1], &args[2]) == 4 &&
        ((number == SYS_poll && static_cast<int>(args[2] & 0xFFFFFFFFu) < 0) ||
         (number == SYS_ppoll && args[2] == 0));
    const bool held = ProcessState(pid) == 'S' && polling && !e2e::KeyWaitState(pid, reads).empty();
    if (!held || call != last) {
      last = held ? call : std::string();
      since = Clock::now();
    } else if (Clock::now() - since >= 100ms) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  } while (Clock::now() < deadline);
  return false;
}

// The files in a folder whose names start with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) found.push_back(entry->d_name);
    }
    ::closedir(dir);
  }
  return found;
}

// ">>>>>Saving this article<<<<<" is on the terminal before the file is written, however slow
// the file is. The terminal's output is stopped (as Ctrl-S stops it) before Enter, so the reader
// is held at the first bytes it sends after Enter: by then the file it saves to is open and
// empty and nothing has taken the name; once output flows the message comes.
TEST_F(Faults, TheSavingMessageIsOnTheTerminalBeforeTheFileIsWritten) {
  pty::Session session;
  ASSERT_TRUE(pty::Start(
      session, {"/bin/sh", "-c", "cd '" + scratch_.path() + "' && exec '" + kBinary + "' -"}, 80,
      25));
  const struct Ending {
    pty::Session& session;
    ~Ending() { pty::End(session); }
  } ending{session};
  std::string shown = pty::ReadUntilWaiting(session);
  for (const char* key : {".", ".", "h", "c", "\x1bOQ", "held.txt"}) {
    ASSERT_TRUE(pty::Send(session, key));
    shown = pty::ReadUntilWaiting(session);
  }
  ASSERT_NE(shown.find("held.txt"), std::string::npos) << "no name in the dialog";
  const int terminal = ::open(::ptsname(session.master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::tcflow(terminal, TCOOFF), 0);
  ASSERT_TRUE(pty::Send(session, "\r"));
  const bool held = AwaitWaitToWrite(session.pid, 5000ms);
  const bool named = Exists(scratch_ / "held.txt");
  const std::vector<std::string> open = FilesStartingWith(scratch_.path(), ".quillwire-");
  ::tcflow(terminal, TCOON);
  ::close(terminal);
  ASSERT_TRUE(held) << "the reader is not held at its output";
  EXPECT_FALSE(named) << "the file was saved before the message was sent";
  ASSERT_EQ(open.size(), 1u) << "no file open for the save while the message is held";
  const std::string after = pty::ReadUntilWaiting(session);
  const std::size_t message = after.find(">>>>>Saving this article<<<<<");
  ASSERT_NE(message, std::string::npos) << "the message never reached the terminal";
  EXPECT_EQ(ReadFile(scratch_ / "held.txt").rfind(kSavedHeader, 0), 0u) << "not saved";
}

// A full disk: the save is reported, the file it was to replace keeps every byte, and nothing
// else is left beside it. As root the disk is a small tmpfs, filled up; otherwise the file size
// limit stands in for it (SIGXFSZ ignored, so the write fails as on a full disk).
TEST_F(Faults, AFullDiskKeepsTheOldFileByteForByte) {
  const std::string disk = scratch_ / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  bool mounted = false;
  if (geteuid() == 0) {
    mounted =
        std::system(
            ("mount -t tmpfs -o size=64k,mode=0755 qw-full '" + disk + "' 2>/dev/null").c_str()) ==
        0;
  }
  std::string old;
  for (int i = 0; i < 4000; ++i) old += static_cast<char>('a' + i % 26);
  WriteFile(disk + "/old.txt", old);
  std::string before;
  if (mounted) {
    // Whatever room is left is taken by a filler, so the first block of the new file fails.
    ASSERT_NE(std::system(("dd if=/dev/zero of='" + disk + "/filler' bs=1k 2>/dev/null").c_str()),
              -1);
  } else {
    before = "trap '' XFSZ; ulimit -f 4";  // 2 KiB in 512-byte blocks: less than an article
  }
  {
    e2e::Tmux tmux(ProgramScript(scratch_, "-", before + "\ncd disk"));
    TypeName(tmux, scratch_, "old.txt");
    EXPECT_TRUE(AwaitText(tmux, "cannot write old.txt", 3000ms)) << tmux.CaptureText();
    SendWhenWaiting(tmux, "x", true);
    SendWhenWaiting(tmux, "Escape");
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", mounted ? "a full tmpfs" : "the file size limit");
  }
  EXPECT_EQ(ReadFile(disk + "/old.txt"), old) << "the old file was changed";
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(disk.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "filler") names.push_back(name);
    }
    ::closedir(dir);
  }
  EXPECT_EQ(names, std::vector<std::string>{"old.txt"}) << "a part of the new file was left";
  if (mounted) {
    EXPECT_EQ(std::system(("umount '" + disk + "'").c_str()), 0);
  }
}

// The system calls of a save over a file of mode 0644, as strace saw them: the temporary file
// is created 0600 (nobody else may open it while the article is written), gets 0644 only once
// it is whole, takes the old name in one rename, and the folder is synced after that rename.
struct SaveCalls {
  std::string createdMode, laterMode;
  bool renamed = false, folderSynced = false;
};

SaveCalls ReadSaveCalls(const std::string& log) {
  SaveCalls calls;
  std::istringstream lines(ReadFile(log));
  const std::regex create(
      R"re(openat\((\d+), "(\.quillwire-\d+)", [A-Z_|]*O_CREAT[A-Z_|]*, (0\d+)\) = (\d+))re");
  std::string folder, temporary, fd;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (temporary.empty() && std::regex_search(line, m, create)) {
      folder = m[1];
      temporary = m[2];
      calls.createdMode = m[3];
      fd = m[4];
    } else if (!fd.empty() && line.find("fchmod(" + fd + ", ") != std::string::npos) {
      calls.laterMode = line.substr(line.find(", ") + 2, 4);
    } else if (!temporary.empty() &&
               line.find("\"" + temporary + "\", " + folder + ", \"old.txt\"") !=
                   std::string::npos &&
               line.find(") = 0") != std::string::npos) {
      calls.renamed = true;
    } else if (calls.renamed && line.find("fsync(" + folder + ")") != std::string::npos &&
               line.ends_with("= 0")) {
      calls.folderSynced = true;
    }
  }
  return calls;
}

TEST_F(Faults, ASaveCreatesItsFilePrivateAndSyncsTheFolderAfterTheRename) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const NoLeakCheckAtExit noLeakCheck;  // the leak checker cannot run under another tracer
  WriteFile(scratch_ / "old.txt", "old\n");
  ASSERT_EQ(::chmod((scratch_ / "old.txt").c_str(), 0644), 0);
  const std::string log = scratch_ / "strace.log";
  {
    e2e::Tmux tmux(ProgramScript(
        scratch_, "-", "umask 022", true,
        "strace -f -qq -o '" + log + "' -e trace=openat,fchmod,fsync,rename,renameat,renameat2"));
    TypeName(tmux, scratch_, "old.txt");
    SendWhenWaiting(tmux, "Escape");
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", "a save under strace");
  }
  EXPECT_EQ(ReadFile(scratch_ / "old.txt").rfind(kSavedHeader, 0), 0u) << "not saved";
  const SaveCalls calls = ReadSaveCalls(log);
  EXPECT_EQ(calls.createdMode, "0600") << ReadFile(log);
  EXPECT_EQ(calls.laterMode, "0644") << ReadFile(log);
  EXPECT_TRUE(calls.renamed) << ReadFile(log);
  EXPECT_TRUE(calls.folderSynced) << "the folder was not synced after the rename\n"
                                  << ReadFile(log);
}

// ---- A storm of keys ----

// A random key as a terminal sends it. Q and I (quit) never come, nor "/" (a file name stays in
// the folder the program runs in).
std::string RandomKey(std::mt19937& random) {
  static const char* const kNamed[] = {
      "\x1b",     "\r",           "\x7f",     "\t",        "\x1bOP",    "\x1bOQ",
      "\x1bOR",   "\x1b[5~",      "\x1b[6~",  "\x1b[H",    "\x1b[F",    "\x1b[A",
      "\x1b[B",   "\x1b[C",       "\x1b[D",   "\x1b[3~",   "\x1b[2~",   "\x1b[1~",
      "\x1b[4~",  "\x1b[11~",     "\x1b[12~", "\x1b[[A",   "\x1b[1;5A", "\r\n",
      "\xc3\xa9", "\xe2\x96\x91", "\x1bx",    "\x1b[200~", "\x1b[201~"};
  auto allowed = [](int c) { return c != 'q' && c != 'Q' && c != 'i' && c != 'I' && c != '/'; };
  const int kind = static_cast<int>(random() % 100);
  int byte = 0;
  if (kind < 55) {
    do byte = 0x20 + static_cast<int>(random() % 95);
    while (!allowed(byte));
  } else if (kind < 80) {
    return kNamed[random() % (sizeof kNamed / sizeof kNamed[0])];
  } else if (kind < 92) {
    byte = static_cast<int>(random() % 32);
  } else {
    byte = 0x80 + static_cast<int>(random() % 128);
  }
  return std::string(1, static_cast<char>(byte));
}

struct Memory {
  long rss = -1;   // kB
  long anon = -1;  // kB
};

Memory ReadMemory(pid_t pid) {
  Memory m;
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rss = std::atol(line.c_str() + 6);
    if (line.rfind("RssAnon:", 0) == 0) m.anon = std::atol(line.c_str() + 8);
  }
  return m;
}

// Every file in the folder is a whole saved article: the header first. (A storm saves under
// whatever names it types.)
std::size_t CheckSavedFiles(const std::string& folder) {
  std::size_t files = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat s {};
    if (::lstat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
    ++files;
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind(kSavedHeader, 0), 0u) << "not a saved article: " << path;
    EXPECT_GT(text.size(), sizeof kSavedHeader + 8) << "no page in the save: " << path;
  }
  ::closedir(dir);
  return files;
}

struct StormResult {
  std::string failure;  // empty: the program took every key and ended at the end of input
  Memory launched, warm, last;
  long drawnWarm = 0, drawnEnd = 0;
  double seconds = 0;
  int status = -1;
};

// The program under a storm: its process, its pipes, and how it ended.
struct StormChild {
  pid_t pid = -1;
  int keyPipe = -1;     // the write end of its standard input, non-blocking
  int outputPipe = -1;  // the read end of its standard output
  int wstatus = 0;
  bool ended = false;
};

// Starts the program in `folder` with pipes for its standard input and output; false when there
// are no pipes.
bool StartStormChild(const std::vector<std::string>& args, const std::string& folder,
                     StormChild& child) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
  child.pid = ::fork();
  if (child.pid == 0) {
    if (chdir(folder.c_str()) != 0) std::_Exit(126);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    ExecReader(args);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  child.keyPipe = in[1];
  child.outputPipe = out[0];
  return true;
}

// Writes every byte to the non-blocking pipe, waiting while it is full; what went wrong, or empty.
std::string WriteKeys(int pipe, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = ::write(pipe, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{pipe, POLLOUT, 0};
      if (::poll(&fd, 1, 5000) == 0) return "the program stopped reading its keys";
    } else {
      return std::string("writing keys failed: ") + std::strerror(errno);
    }
  }
  return "";
}

// Waits up to `patience` for the program to end.
bool AwaitStormEnd(StormChild& child, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!child.ended && Clock::now() < deadline) {
    child.ended = ::waitpid(child.pid, &child.wstatus, WNOHANG) == child.pid;
    if (!child.ended) std::this_thread::sleep_for(5ms);
  }
  return child.ended;
}

// Sends `keys` random keys in pairs, with a pause after each pair so that the flushes of
// typed-ahead keys do not swallow them all (the pauses are skipped when behind the time
// allowed), and notes the resident size and the output after the first fifth.
void SendStorm(StormChild& child, const std::atomic<long>& drawn, unsigned seed, int keys,
               std::chrono::seconds allowed, Clock::time_point start, StormResult& result) {
  std::mt19937 random(seed);
  int sent = 0;
  while (sent < keys && result.failure.empty()) {
    std::string batch;
    for (int i = 0; i < 2 && sent < keys; ++i, ++sent) batch += RandomKey(random);
    result.failure = WriteKeys(child.keyPipe, batch);
    if (::waitpid(child.pid, &child.wstatus, WNOHANG) == child.pid) {
      child.ended = true;
      result.failure = "the program ended after " + std::to_string(sent) + " keys";
      break;
    }
    if (sent == keys / 5) {
      result.warm = ReadMemory(child.pid);
      result.drawnWarm = drawn;
    }
    const auto elapsed = Clock::now() - start;
    if (elapsed < allowed * sent / keys) std::this_thread::sleep_for(300us);
    if (elapsed > allowed + 10s) result.failure = "only " + std::to_string(sent) + " keys taken";
  }
}

// Sends `keys` random keys to the program (see SendStorm). Standard input and output are pipes;
// the output is read and counted.
StormResult RunStorm(const std::vector<std::string>& args, const std::string& folder, unsigned seed,
                     int keys, std::chrono::seconds allowed) {
  StormResult result;
  StormChild child;
  if (!StartStormChild(args, folder, child)) {
    result.failure = "no pipes";
    return result;
  }
  std::atomic<long> drawn{0};
  std::thread drain([fd = child.outputPipe, &drawn] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) drawn += n;
    ::close(fd);
  });

  const auto start = Clock::now();
  while (drawn == 0 && Clock::now() < start + 3s) std::this_thread::sleep_for(5ms);
  if (drawn == 0) result.failure = "nothing drawn at the start";
  result.launched = ReadMemory(child.pid);
  SendStorm(child, drawn, seed, keys, allowed, start, result);
  if (!child.ended) result.last = ReadMemory(child.pid);
  result.drawnEnd = drawn;
  ::close(child.keyPipe);  // the end of input ends it, as the end of a reader's session
  if (!AwaitStormEnd(child, 3000ms)) {
    if (result.failure.empty()) result.failure = "still running 3 s after its input ended";
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &child.wstatus, 0);
  }
  drain.join();
  const int wstatus = child.wstatus;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

// 100,000 random keys at Page One in quiet mode, and again with the title, the function keys
// and saving: the program takes them all, ends at the end of its input with status 0, and its
// resident size stays flat. Where it stands after the first fifth of the keys is the yardstick:
// by then the program's code and the pages of the issue it shows are paged in, which adds to
// the resident size without any leak; the heap (RssAnon) is checked on its own as well, where a
// buffer that kept every key would be some hundred kB over the bound at the end.
// Built with AddressSanitizer the sizes are only shown: its allocator keeps every size class it
// has used mapped, and which ones a storm uses depends on how many keys each frame took in, that
// is on how loaded the machine is, not on what the program keeps (seen: the heap from 6.9 to
// 8.5 MB). There a leak is LeakSanitizer's, whose check at the exit fails the status, and the
// bound is held by the normal build's run of the same storm.
TEST_F(Faults, AStormOfRandomKeysNeitherEndsTheProgramNorGrowsIt) {
  constexpr int kKeys = 100000;
  const char* const seedText = std::getenv("QW_STORM_SEED");
  const unsigned seed =
      seedText != nullptr ? static_cast<unsigned>(std::atol(seedText)) : 20261222u;
  const std::vector<std::vector<std::string>> runs = {{"/0"}, {"-"}};
  for (const auto& args : runs) {
    SCOPED_TRACE("quillwire " + args[0] + ", seed " + std::to_string(seed));
    Scratch folder;
    const StormResult r = RunStorm(args, folder.path(), seed, kKeys, 22s);
    std::printf(
        "storm %s: %d keys in %.1f s, %ld bytes drawn; VmRSS %ld kB launched, %ld kB "
        "after %d keys, %ld kB at the end; RssAnon %ld, %ld, %ld kB; %zu files saved\n",
        args[0].c_str(), kKeys, r.seconds, r.drawnEnd, r.launched.rss, r.warm.rss, kKeys / 5,
        r.last.rss, r.launched.anon, r.warm.anon, r.last.anon, CheckSavedFiles(folder.path()));
    ASSERT_EQ(r.failure, "") << "status " << r.status;
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(r.drawnEnd, r.drawnWarm * 2) << "little drawn in the last 80% of the keys";
    ASSERT_GT(r.warm.rss, 0);
#if !defined(__SANITIZE_ADDRESS__)
    constexpr long kGrowthPercent = 10;
    EXPECT_LE(r.last.rss, r.warm.rss * (100 + kGrowthPercent) / 100) << "resident size grew";
    EXPECT_LE(r.last.anon, r.warm.anon * (100 + kGrowthPercent) / 100 + 16) << "the heap grew";
#endif
  }
}

// ---- The keyboard buffer ----

// Types `bytes` so that the reader takes them in one read, as a paste that came while it was
// busy: written while it is stopped, and continued once its terminal holds them all.
void Paste(pty::Session& session, const std::string& bytes) {
  const int terminal = ::open(::ptsname(session.master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ::kill(session.pid, SIGSTOP);
  ASSERT_TRUE(AwaitState(
      session.pid, [](char s) { return s == 'T'; }, 2000ms));
  ASSERT_TRUE(pty::Send(session, bytes));
  int held = 0;
  const auto deadline = Clock::now() + 2s;
  while (Clock::now() < deadline && ::ioctl(terminal, FIONREAD, &held) == 0 &&
         held < static_cast<int>(bytes.size())) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(held, static_cast<int>(bytes.size())) << "the terminal does not hold the paste";
  ::close(terminal);
  ::kill(session.pid, SIGCONT);
}

// Reads and drops what the program writes on its pseudo-terminal, so that it never waits to write.
class Drain {
 public:
  explicit Drain(int master)
      : thread_([this, master] {
          char buffer[65536];
          while (!stop_) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 20) > 0 && ::read(master, buffer, sizeof buffer) <= 0) break;
          }
        }) {}
  ~Drain() {
    stop_ = true;
    thread_.join();
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// 31 letters each taken back by a Backspace: 62 key bytes that leave the name as it was.
std::string TakenBack() {
  std::string bytes;
  for (int i = 0; i < 31; ++i) bytes += "z\x7f";
  return bytes;
}

// The keyboard holds 64 key bytes; a paste longer than that loses the rest, and an extended key
// (0 and its scan code) that does not fit goes whole: never its 0 alone, which would take the
// next byte as its scan code. Seen in the save dialog's name: each paste is one read, and only
// the name's last letters tell where the buffer ended.
struct PasteCase {
  const char* what;
  std::string paste;
  const char* saved;     // the name saved once Enter is pressed after the paste
  const char* notSaved;  // the name an unbounded or splitting buffer would save
};

TEST_F(Faults, KeysBeyondTheKeyboardBufferAreDroppedAndAnExtendedKeyIsNeverSplit) {
  const std::vector<PasteCase> cases = {
      // A, 62 bytes taken back, B: 64 bytes. C and the paste's Enter are dropped.
      {"64 bytes and more", "A" + TakenBack() + "BC\r", "AB", "ABC"},
      // D and 62 bytes taken back leave room for one byte: F1 (0 and 59) goes whole, not its 0
      // alone, and E still fits. A split 0 would drop E and take the next key as its scan code.
      {"an extended key at the end", "D" + TakenBack() + "\x1bOP" + "E\r", "DE", "D"},
  };
  pty::Session session;
  ASSERT_TRUE(pty::Start(
      session, {"/bin/sh", "-c", "cd '" + scratch_.path() + "' && exec '" + kBinary + "' -"}, 80,
      25));
  const struct Ending {
    pty::Session& session;
    ~Ending() { pty::End(session); }  // the terminal hangs up, whatever failed
  } ending{session};
  Drain drain(session.master);
  // Until the reader waits for a key: a new wait, begun after it read what was sent since.
  long reads = -1;
  bool sent = false;
  auto waiting = [&](std::chrono::milliseconds patience = 3000ms) {
    long now = sent ? reads : -1;
    const std::string state = e2e::AwaitKeyWait(session.pid, now, patience);
    reads = now;
    sent = false;
    return state;
  };
  auto press = [&](const std::string& key) {
    ASSERT_EQ(waiting(), "") << "before " << key;
    ASSERT_TRUE(pty::Send(session, key));
    sent = true;
  };
  // Past the title and the masthead to Humor and Fun's third article, a page on.
  ASSERT_EQ(waiting(10000ms), "") << "no title";
  for (const char* key : {".", ".", "h", "c", "\x1b[6~"}) press(key);
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.what);
    press("\x1bOQ");  // F2: the save dialog
    ASSERT_EQ(waiting(), "") << "no save dialog";
    Paste(session, c.paste);
    sent = true;
    press("\r");
    ASSERT_EQ(waiting(), "") << "no article after the save";
    EXPECT_EQ(ReadFile(scratch_ / c.saved).rfind(kSavedHeader, 0), 0u)
        << "nothing saved as " << c.saved;
    EXPECT_FALSE(Exists(scratch_ / c.notSaved)) << "saved as " << c.notSaved;
  }
}

// ---- Input and output that never end ----

// Starts the reader with the given standard input and output (-1: closed), and standard error
// on /dev/null.
pid_t StartReader(const std::vector<std::string>& args, int in, int out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    if (in >= 0) {
      ::dup2(in, STDIN_FILENO);
    } else {
      ::close(STDIN_FILENO);
    }
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
    } else {
      ::close(STDOUT_FILENO);
    }
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    ExecReader(args);
  }
  return pid;
}

// Waits for the process to end: its status (128 + the signal for a signal), or -1 when it has
// not ended in time (it is killed then).
int AwaitEnd(pid_t pid, std::chrono::milliseconds patience) {
  int wstatus = 0;
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
      return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    std::this_thread::sleep_for(5ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &wstatus, 0);
  return -1;
}

// The terminal's input modes, seen from outside through the pseudo-terminal.
tcflag_t LocalModes(int terminal) {
  termios modes{};
  ::tcgetattr(terminal, &modes);
  return modes.c_lflag;
}

// A reader whose output is a pipe nobody reads (`quillwire /0 | sleep 25`) is blocked in a
// write; SIGTERM, SIGINT and SIGHUP still end it at once, by that signal, with its terminal (a
// pseudo-terminal here) back in canonical mode with echo.
TEST_F(Faults, AnEndingSignalEndsAReaderWhoseOutputIsBlocked) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_GT(::fcntl(out[1], F_SETPIPE_SZ, 4096), 0);  // a page: Page One fills it
    const pid_t pid = StartReader({"/0"}, terminal, out[1]);
    ::close(out[1]);
    // Keys until the pipe takes no more: the reader waits to write, and keys change nothing.
    int held = 0, before = -1, still = 0;
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline && still < 6) {
      ::ioctl(out[0], FIONREAD, &held);
      still = held > 0 && held == before ? still + 1 : 0;
      before = held;
      const ssize_t typed = ::write(master, still % 2 == 0 ? "a" : "\x1b", 1);
      (void)typed;
      std::this_thread::sleep_for(60ms);
    }
    ASSERT_EQ(still, 6) << "the output never filled (" << held << " bytes in the pipe)";
    ASSERT_TRUE(AwaitState(
        pid, [](char state) { return state == 'S'; }, 2000ms));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(LocalModes(terminal) & (ICANON | ECHO), 0u) << "the reader never set raw mode";
    ::kill(pid, signal);
    EXPECT_EQ(AwaitEnd(pid, kEndingTime), 128 + signal) << "not ended by the signal in time";
    EXPECT_EQ(LocalModes(terminal) & (ICANON | ECHO), tcflag_t{ICANON | ECHO})
        << "the terminal was not given back";
    ::close(out[0]);
    ::close(terminal);
    ::close(master);
  }
}

// Endless input (`quillwire /0 < /dev/zero`, `yes | quillwire /0`) is read, decoded and dropped
// as fast as it comes: the resident size stays flat. Under 16 MiB in a normal build; built with
// AddressSanitizer, whose own shadow memory and allocator add to it at start, it may rise no
// more than 4 MiB over the first reading (before the bounded buffer it rose 270 MB a second).
TEST_F(Faults, EndlessInputKeepsTheResidentSizeFlat) {
  for (const bool zeros : {true, false}) {
    SCOPED_TRACE(zeros ? "/dev/zero" : "yes");
    int in = -1;
    pid_t writer = 0;
    if (zeros) {
      in = ::open("/dev/zero", O_RDONLY);
    } else {
      int feed[2];
      ASSERT_EQ(::pipe(feed), 0);
      writer = ::fork();
      if (writer == 0) {
        ::dup2(feed[1], STDOUT_FILENO);
        ::close(feed[0]);
        ::close(feed[1]);
        ::execlp("yes", "yes", static_cast<char*>(nullptr));
        std::_Exit(127);
      }
      ::close(feed[1]);
      in = feed[0];
    }
    ASSERT_GE(in, 0);
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = StartReader({"/0"}, in, null);
    ::close(in);
    ::close(null);
    std::this_thread::sleep_for(300ms);
    const long first = ReadMemory(pid).rss;
    long most = first;
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(50ms);
      most = std::max(most, ReadMemory(pid).rss);
    }
    const char state = ProcessState(pid);
    ::kill(pid, SIGTERM);
    const int status = AwaitEnd(pid, kEndingTime);
    if (writer > 0) {
      ::kill(writer, SIGKILL);
      ::waitpid(writer, nullptr, 0);
    }
    std::printf("endless input %s: VmRSS %ld kB after 0.3 s, at most %ld kB over 2 s\n",
                zeros ? "/dev/zero" : "yes", first, most);
    ASSERT_GT(first, 0);
    EXPECT_FALSE(Gone(state)) << "the reader ended on endless input";
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(most, first + 4 * 1024) << "the resident size grew";
#else
    EXPECT_LT(most, 16 * 1024) << "the resident size reached 16 MiB";
#endif
    EXPECT_EQ(status, 128 + SIGTERM);
  }
}

// Started with standard input closed (`quillwire /0 <&-`), or standard output too, the reader
// finds the end of its input and ends with status 0 (before, its own pipe became standard input
// and it waited for ever).
TEST_F(Faults, AClosedStandardInputEndsTheReaderWithStatusZero) {
  const int null = ::open("/dev/null", O_WRONLY);
  for (const bool outputToo : {false, true}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/0"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(std::string(outputToo ? "<&- >&-" : "<&-") + (args.empty() ? "" : " /0"));
      const pid_t pid = StartReader(args, -1, outputToo ? -1 : null);
      EXPECT_EQ(AwaitEnd(pid, 3000ms), 0);
    }
  }
  ::close(null);
}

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

// The terminal's terminfo entry is a FIFO (nobody writing it), or a link to the terminal itself:
// the reader passes it over, takes the system's entry instead, and is at Page One within a
// second of starting, every key still its own.
TEST_F(Faults, ATerminfoEntryThatIsAFifoOrTheTerminalDoesNotHoldUpTheStart) {
  const auto pageOne = Headless({"quillwire", "/0"}, {Letter('i')});
  for (const char* plant : {"mkfifo", "ln -s /dev/tty"}) {
    SCOPED_TRACE(plant);
    const std::string entry = std::string("rm -rf ti; mkdir -p ti/$(printf %.1s \"$TERM\") && ") +
                              plant + " ti/$(printf %.1s \"$TERM\")/$TERM\nexport TERMINFO=$PWD/ti";
    e2e::Tmux tmux(ProgramScript(scratch_, "/0", entry));
    const pid_t pid = AwaitProgram(tmux);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(e2e::NoDifference(AwaitScreen(tmux, pageOne.waits[0].model, Offset{}, 1000ms)))
        << "not at Page One a second after it started";
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", plant);
  }
}
