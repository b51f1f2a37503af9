/*
 * Runs the real reader in a tmux pane or as a child process and judges it from outside: by its
 * screen, its exit status and what /proc says. Headless plays the same keys inside the test
 * process and records the screen at each key wait; Walk then holds the pane to those screens, key
 * by key. ProgramScript, AwaitProgram and ExpectRestored belong together: the script prints
 * markers around the program, and ExpectRestored looks for them once it has ended. The Await
 * functions poll against a steady-clock deadline, so they return as soon as their condition holds.
 */
#include "e2e/reader_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e/key_wait.h"

namespace e2e {

const std::string kReader = QW_BINARY_DIR "/src/quillwire";

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ReadFile;

// The headless twin runs in this process, so it is nobody for its run only: the effective user
// and group (what file permissions go by) and no supplementary groups, with root kept as the
// saved user to come back to once the run has ended.
std::vector<gid_t> g_rootGroups;

// Needs root, and aborts when a step is refused. The user goes last: once the effective user is no
// longer root, the group calls would fail. The -1 arguments leave the real and saved ids alone,
// which is what lets BackToRoot return.
void DropToNobody() {
  g_rootGroups.assign(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)), 0);
  if (::getgroups(static_cast<int>(g_rootGroups.size()), g_rootGroups.data()) < 0 ||
      ::setgroups(0, nullptr) != 0 || ::setresgid(-1, kNobody, -1) != 0 ||
      ::setresuid(-1, kNobody, -1) != 0) {
    std::abort();
  }
}

// The reverse order of DropToNobody: the user comes back first, because restoring the group and
// the supplementary groups needs root's privilege.
void BackToRoot() {
  if (::setresuid(-1, 0, -1) != 0 || ::setresgid(-1, 0, -1) != 0 ||
      ::setgroups(g_rootGroups.size(), g_rootGroups.data()) != 0) {
    std::abort();
  }
}

// The shell lines that show how the program left the terminal: its exit status, the stty flags
// icanon and echo, and the shell's own screen (QW-BEFORE was written there before it started).
const char kReport[] =
    "echo \"QW-EXIT=$?\"\n"
    "printf 'QW-FLAGS=%s\\n' \"$(stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
    "tr '\\n' ,)\"\n"
    "echo QW-AFTER\n";

// Fields of /proc/PID/stat after the name, from the state (field 3) on.
std::vector<std::string> StatFields(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The name stands in parentheses and may itself hold spaces or ')', so only the last ')' ends
  // it: "7 (a) b) S 1" gives "S", "1". The 2 skips the parenthesis and the space after it.
  const std::size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos || close + 2 >= stat.size()) return fields;
  std::istringstream in(stat.substr(close + 2));
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

void ReaderTest::SetUp() {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  if (::access(kReader.c_str(), X_OK) != 0) GTEST_SKIP() << "no binary at " << kReader;
  ::signal(SIGPIPE, SIG_IGN);
}

testing_support::ScenarioResult Headless(const std::vector<std::string>& args,
                                         const std::vector<Key>& keys, const std::string& folder,
                                         bool asNobody) {
  testing_support::Script script;
  for (const Key& key : keys) script.Batch(key.bytes);
  testing_support::ScenarioResult result =
      testing_support::RunScenario(script, [args, folder, asNobody] {
        // Dropped before the chdir, so that the folder's own permissions are tested as nobody too.
        // An early return from here still reaches BackToRoot below.
        if (asNobody) DropToNobody();
        if (::chdir(folder.c_str()) != 0) return;
        testing_support::RunMagazine(args);
      });
  if (asNobody) BackToRoot();
  return result;
}

Offset Centred(int width, int height) {
  // A pane of 100x30 gives top 2 and left 10; the odd spare row ends up below the screen.
  return Offset{(height - 25) / 2, (width - 80) / 2, width, height};
}

std::string ScreenDifference(const Pane& pane, const console::ScreenModel& model, Offset at,
                             bool noHoles) {
  for (int row = 1; row <= at.height; ++row) {
    for (int column = 1; column <= at.width; ++column) {
      // Pane cells and screen cells both count from 1: with top 2, pane row 3 is screen row 1 and
      // pane row 27 is screen row 25.
      const int r = row - at.top, c = column - at.left;
      const PaneCell& seen = pane.At(row, column);
      const bool inside = r >= 1 && r <= 25 && c >= 1 && c <= 80;
      if (inside && noHoles && seen.defaultBackground) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) +
               " shows the terminal's own background\npane:\n" + pane.Text();
      }
      // Around the screen, a blank character is not enough: a coloured background there is also a
      // difference.
      if (!inside && (!IsBlank(seen.character) || seen.background != 0)) {
        std::ostringstream out;
        out << "row " << row << " column " << column << " outside the screen shows U+" << std::hex
            << static_cast<int>(seen.character) << std::dec << " bg " << seen.background << "\n"
            << "pane:\n"
            << pane.Text();
        return out.str();
      }
    }
  }
  return ModelDifference(pane, model, at.top, at.left);
}

std::string AwaitScreen(Tmux& tmux, const console::ScreenModel& model, Offset at,
                        std::chrono::milliseconds patience, bool noHoles) {
  const auto deadline = Clock::now() + patience;
  std::string difference;
  // The pane is captured at least once, even with no patience. A half-drawn screen is just a
  // difference that a later round may clear.
  do {
    difference = ScreenDifference(tmux.Capture(), model, at, noHoles);
    if (difference.empty()) return difference;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return difference;
}

bool AwaitText(Tmux& tmux, const std::string& text, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  do {
    if (tmux.CaptureText().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return false;
}

void SendWhenWaiting(Tmux& tmux, const std::string& key, bool literal) {
  // A failed ASSERT returns from this function, so the key is not sent to a reader that is not
  // waiting.
  ASSERT_EQ(tmux.AwaitKeyWait(), "") << "the reader does not wait for " << key << "\n"
                                     << tmux.CaptureText();
  tmux.SendKey(key, literal);
}

void Walk(Tmux& tmux, const testing_support::ScenarioResult& expected, const std::vector<Key>& keys,
          std::size_t from, std::size_t to, Offset at, const std::string& what, bool noHoles) {
  // Key i is checked against waits[i], so `to` waits are needed. The screen after the last key
  // pressed is left to the caller.
  ASSERT_GE(expected.waits.size(), to) << what;
  for (std::size_t i = from; i < to; ++i) {
    // Only key 0 gets the longer patience, as the program may still be starting then.
    const std::string difference =
        AwaitScreen(tmux, expected.waits[i].model, at, i == 0 ? 8000ms : 3000ms, noHoles);
    ASSERT_TRUE(NoDifference(difference))
        << what << ": before key " << i << " (" << keys[i].tmux << ")";
    // The right screen alone does not show that the program has come back to reading keys, so both
    // are checked before the key goes out.
    ASSERT_EQ(tmux.AwaitKeyWait(), "")
        << what << ": the reader does not wait for key " << i << " (" << keys[i].tmux << ")";
    tmux.SendKey(keys[i].tmux, keys[i].literal);
  }
}

void Type(Tmux& tmux, const std::string& text) {
  std::string quoted;
  // The text passes through a shell on its way to tmux. Each quote closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  tmux.Run("send-keys -t main -l '" + quoted + "'");
}

pid_t AwaitProgram(Tmux& tmux, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  do {
    const pid_t shell = tmux.PanePid();
    if (shell > 0) {
      const pid_t pid = FindProcess(shell, "quillwire");
      // The pane's own process does not count, only one below it.
      if (pid > 0 && pid != shell) return pid;
    }
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return 0;
}

std::string ProgramScript(const testing_support::ScratchFolder& scratch, const std::string& args,
                          const std::string& before, bool report, const std::string& prefix,
                          const std::string& binary) {
  std::string text = "cd '" + scratch.path() + "' || exit 1\nulimit -c 0\n" + before +
                     "\necho QW-BEFORE\n" + prefix + " env COLORTERM= '" + binary + "' " + args +
                     "\n";
  if (report) {
    // The report must follow the program's line directly, since its first command reads $?. The
    // sleep keeps the pane's process alive while the screen is examined.
    text += std::string(kReport) + "exec sleep 30\n";
  } else {
    text += "echo $? > status\n";  // where the shell outlives its terminal
  }
  testing_support::WriteFile(scratch / "run.sh", text);
  // Without exec, the sh -c that tmux starts could stay as the pane's process, with the script's
  // shell below it.
  return "exec sh " + (scratch / "run.sh");  // the pane's process is this shell
}

std::string AlternateScreen(Tmux& tmux) {
  return tmux.Run("display-message -p -t main '#{alternate_on}'");
}

void ExpectRestored(Tmux& tmux, const std::string& status, const std::string& what, bool paneGrew) {
  // QW-AFTER is printed last, so once it shows, the status and flags lines have been written too.
  ASSERT_TRUE(AwaitText(tmux, "QW-AFTER", 4000ms)) << what << ":\n" << tmux.CaptureText();
  const std::string text = tmux.CaptureText();
  // The line feed makes the match exact: status 1 does not match QW-EXIT=127.
  EXPECT_NE(text.find("QW-EXIT=" + status + "\n"), std::string::npos)
      << what << ": exit status " << status << " expected:\n"
      << text;
  // A flag that is off is printed with a leading '-', so a terminal left raw gives
  // "-icanon,-echo," and does not match.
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

void ExecReader(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kReader.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(kReader.c_str(), argv.data());
  // Reached only when execv fails. _Exit skips the exit handlers and the flushing of stdio buffers
  // that a forked child copied from the test.
  std::_Exit(127);
}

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
    // Pipe ends inherited from the test must not stay open here: a reader holding the write end of
    // its own input would never see end of file.
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    ExecReader(args);
  }
  return pid;
}

int AwaitEnd(pid_t pid, std::chrono::milliseconds patience) {
  int wstatus = 0;
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
      // Exit status 2 gives 2; an end by SIGTERM (15) gives 143.
      return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    std::this_thread::sleep_for(5ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &wstatus, 0);
  // The blocking waitpid above has reaped the killed child, so no zombie is left and the pid must
  // not be used again.
  return -1;
}

char ProcessState(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return fields.empty() ? 0 : fields[0][0];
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
  // A zombie has ended and merely waits for its parent to collect it, so it counts as gone.
  return state == 0 || state == 'Z' || state == 'X';
}

long CpuTicks(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);  // utime and stime: fields 14, 15
  // The list starts at field 3, so field n is at index n - 3: 14 and 15 are at 11 and 12, which
  // takes 13 entries.
  if (fields.size() < 13) return -1;
  return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

Memory ReadMemory(pid_t pid) {
  Memory m;
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    // The offset is the length of the label; atol skips the blanks and stops before "kB". A
    // missing line, as for a zombie, leaves -1.
    if (line.rfind("VmRSS:", 0) == 0) m.rss = std::atol(line.c_str() + 6);
    if (line.rfind("RssAnon:", 0) == 0) m.anon = std::atol(line.c_str() + 8);
  }
  return m;
}

// Only processes started during this object's life inherit the setting, so create it before the
// reader or the tmux server starts. The option is appended last to override an earlier
// detect_leaks. Without AddressSanitizer nothing is changed.
NoLeakCheckAtExit::NoLeakCheckAtExit() {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  saved_ = options != nullptr ? options : "";
  had_ = options != nullptr;
  ::setenv("ASAN_OPTIONS", (saved_ + ":detect_leaks=0").c_str(), 1);
#endif
}

NoLeakCheckAtExit::~NoLeakCheckAtExit() {
#if defined(__SANITIZE_ADDRESS__)
  // A variable that was not set is removed again rather than left empty.
  if (had_) {
    ::setenv("ASAN_OPTIONS", saved_.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
#endif
}

}  // namespace e2e
