// The real binary under faults: input cut off inside an escape sequence, an escape alone, the
// keyboard buffer, input and output that never end, and a terminfo entry that is no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
#include <string>
#include <thread>
#include <vector>

#include "e2e/faults.h"
#include "e2e/key_wait.h"
#include "e2e/pty_session.h"

namespace {

using namespace faults;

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
      session, {"/bin/sh", "-c", "cd '" + scratch_.path() + "' && exec '" + kReader + "' -"}, 80,
      25));
  const pty::EndAtExit ending{session};  // the terminal hangs up, whatever failed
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

// ---- The start ----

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

}  // namespace
