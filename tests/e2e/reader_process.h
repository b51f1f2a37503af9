// The built reader as the end-to-end tests run it: started in a tmux pane under a shell script
// that reports how it left the terminal, on pipes, or on a pseudo-terminal of its own (see
// pty_session.h); fed keys once it waits for them (key_wait.h), each checked against the
// headless console's screen for the same keys; and its end collected: its status, its process
// state, what it used. Every end-to-end test starts the reader through these.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "e2e/reader_keys.h"
#include "e2e/tmux_driver.h"
#include "support/files.h"
#include "support/scenario.h"

namespace e2e {

// The reader the build made.
extern const std::string kReader;

// The user the program runs as where a test runs as root, so that file permissions count.
inline constexpr uid_t kNobody = 65534;

// How long the program may take to end once told to.
inline constexpr std::chrono::milliseconds kEndingTime{2000};

// A test of the real reader in tmux: skipped, with the reason, where tmux or the reader is
// missing. SIGPIPE is ignored: the program may end before it has read all it was given.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// ---- The headless twin ----

// What the headless console shows at every key wait for the same keys, run in `folder` (as
// nobody for the run, when the test is root and `asNobody`).
testing_support::ScenarioResult Headless(const std::vector<std::string>& args,
                                         const std::vector<Key>& keys,
                                         const std::string& folder = "/tmp", bool asNobody = false);

// ---- The reader in a tmux pane ----

// Where the 80x25 screen sits in a pane of this size (the program centres it).
struct Offset {
  int top = 0;
  int left = 0;
  int width = 80;
  int height = 25;
};

Offset Centred(int width, int height);

// Empty when the pane shows the model at the offset, with nothing but blanks around it;
// otherwise what is wrong around it, or both pictures and the cells that differ. With `noHoles`,
// no cell of the screen may show the terminal's own background. (tmux reports the cells it
// erased in the current background as its own, so only a terminal whose every cell was written
// shows holes for what they are.)
std::string ScreenDifference(const Pane& pane, const console::ScreenModel& model, Offset at = {},
                             bool noHoles = false);

// Waits until the pane shows the model, for at most `patience`; the last difference.
std::string AwaitScreen(Tmux& tmux, const console::ScreenModel& model, Offset at,
                        std::chrono::milliseconds patience, bool noHoles = false);

// Waits until the pane's text holds `text`.
bool AwaitText(Tmux& tmux, const std::string& text, std::chrono::milliseconds patience);

// Sends a tmux key once the reader waits for it.
void SendWhenWaiting(Tmux& tmux, const std::string& key, bool literal = false);

// Presses keys[from, to) in tmux; before each, the pane must show the headless screen of that
// wait, and the reader must be waiting for the key.
void Walk(Tmux& tmux, const testing_support::ScenarioResult& expected, const std::vector<Key>& keys,
          std::size_t from, std::size_t to, Offset at, const std::string& what,
          bool noHoles = false);

// Types text into the pane as it is (a shell command line, say).
void Type(Tmux& tmux, const std::string& text);

// The program's process, started by the pane's shell; 0 when none came within `patience`.
pid_t AwaitProgram(Tmux& tmux, std::chrono::milliseconds patience = std::chrono::seconds(3));

// Writes a script that runs the program with `args` in the scratch folder and returns the
// command that runs it (the pane's process is then the script's shell). `before` comes first
// (traps); with `report`, the shell shows how the terminal was left (ExpectRestored) and stays
// for a while; without, it writes the exit status to the file "status".
std::string ProgramScript(const testing_support::ScratchFolder& scratch, const std::string& args,
                          const std::string& before, bool report = true,
                          const std::string& prefix = "", const std::string& binary = kReader);

// "1\n" while the pane shows its alternate screen, "0\n" once it is left.
std::string AlternateScreen(Tmux& tmux);

// After a program run by ProgramScript: the status the shell saw, the terminal cooked with echo,
// the alternate screen left (the shell's own screen, with what it wrote before, in the pane).
// A pane that grew while the alternate screen was shown is the exception for the shell's screen:
// tmux 3.2 and later redraw the main screen of a grown pane with rows of the alternate one (tmux
// issue 3510), so there only the alternate-screen flag tells.
void ExpectRestored(Tmux& tmux, const std::string& status, const std::string& what,
                    bool paneGrew = false);

// ---- The reader as a child of the test ----

// In a child: becomes the reader with these arguments.
[[noreturn]] void ExecReader(const std::vector<std::string>& args);

// Starts the reader with the given standard input and output (-1: closed), and standard error
// on /dev/null.
pid_t StartReader(const std::vector<std::string>& args, int in, int out);

// Waits for the child to end: its status (128 + the signal for a signal), or -1 when it has not
// ended in time (it is killed then).
int AwaitEnd(pid_t pid, std::chrono::milliseconds patience);

// ---- Any process, as /proc shows it ----

// The process state letter (R, S, T, Z, ...), or 0 when there is no such process.
char ProcessState(pid_t pid);
bool AwaitState(pid_t pid, const std::function<bool(char)>& wanted,
                std::chrono::milliseconds patience);
bool Gone(char state);
// CPU time used so far, in clock ticks.
long CpuTicks(pid_t pid);

struct Memory {
  long rss = -1;   // kB
  long anon = -1;  // kB
};
Memory ReadMemory(pid_t pid);

// While a test closes the terminal under the program. Built with AddressSanitizer, the program
// runs the leak checker on its way out, which stops the process with ptrace; the SIGCONT that a
// hangup sends to the terminal's process group can undo that stop, and the checker then waits
// forever at full CPU (seen in a full run). That race is the sanitizer runtime's, not the
// reader's, so these tests turn the exit-time leak check off; every other test keeps it.
class NoLeakCheckAtExit {
 public:
  NoLeakCheckAtExit();
  ~NoLeakCheckAtExit();
  NoLeakCheckAtExit(const NoLeakCheckAtExit&) = delete;
  NoLeakCheckAtExit& operator=(const NoLeakCheckAtExit&) = delete;

 private:
  std::string saved_;  // ASAN_OPTIONS as it was
  bool had_ = false;   // whether it was set at all
};

}  // namespace e2e
