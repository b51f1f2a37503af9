// The key-wait check the end-to-end walks rely on, against processes whose waits are known: a
// check that said "waiting" too early would let every walk race the reader again.
#include "e2e/key_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "console/key_decoder.h"
#include "console/pacing.h"

namespace {

using namespace std::chrono_literals;

// A child that runs `wait` with standard input a pipe; the test holds the pipe's other end.
// With `fullOutput`, standard output is a pipe too, filled up and never read.
struct Child {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  explicit Child(const std::function<void()>& wait, bool fullOutput = false) {
    int in[2], out[2] = {-1, -1};
    if (::pipe(in) != 0 || (fullOutput && ::pipe2(out, O_NONBLOCK) != 0)) return;
    while (fullOutput && ::write(out[1], "................", 16) > 0) {
    }
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], STDIN_FILENO);
      if (fullOutput) ::dup2(out[1], STDOUT_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) {
        if (fd >= 0) ::close(fd);
      }
      wait();
      std::_Exit(0);
    }
    ::close(in[0]);
    if (fullOutput) ::close(out[1]);
    input = in[1];
    output = out[0];
  }
  ~Child() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(input);
    if (output >= 0) ::close(output);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

// Polls standard input (and, as the reader does, one other descriptor) without a timeout, and
// reads what comes, for ever.
void KeyLoop() {
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {STDERR_FILENO, 0, 0}};
    ::poll(fds, 2, -1);
    char byte;
    if (::read(STDIN_FILENO, &byte, 1) <= 0) return;
  }
}

TEST(KeyWait, APollWithoutTimeoutOnStandardInputIsAKeyWaitAndANewOneAfterARead) {
  Child child(KeyLoop);
  ASSERT_GT(child.pid, 0);
  long reads = -1;
  ASSERT_EQ(e2e::AwaitKeyWait(child.pid, reads, 3000ms), "");
  // No key sent since: the same wait is not a new one.
  long again = reads;
  EXPECT_EQ(e2e::AwaitKeyWait(child.pid, again, 200ms), "still in the wait for the last key");
  ASSERT_EQ(::write(child.input, "x", 1), 1);
  EXPECT_EQ(e2e::AwaitKeyWait(child.pid, again, 3000ms), "");
  EXPECT_GT(again, reads);
}

// Reads standard input a byte at a time, blocking in the read, as `less` waits for its keys.
void ReadLoop() {
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

// A pseudo-terminal's master, its slave's name beside it.
struct Terminal {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  std::string slave =
      master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : "";
  ~Terminal() { ::close(master); }
};

// Standard input a pipe, then a terminal (where a read sleeps in wait_woken).
TEST(KeyWait, ABlockingReadOfStandardInputIsAKeyWaitAndANewOneAfterARead) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
    Terminal pty;
    ASSERT_FALSE(pty.slave.empty());
    Child child([&] {
      if (terminal) {
        // Raw, as a pager sets its terminal: each key is read as it comes.
        ::dup2(::open(pty.slave.c_str(), O_RDWR | O_NOCTTY), STDIN_FILENO);
        termios raw{};
        ::tcgetattr(STDIN_FILENO, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      }
      ReadLoop();
    });
    ASSERT_GT(child.pid, 0);
    long reads = -1;
    ASSERT_EQ(e2e::AwaitKeyWait(child.pid, reads, 3000ms), "");
    long again = reads;
    EXPECT_EQ(e2e::AwaitKeyWait(child.pid, again, 200ms), "still in the wait for the last key");
    ASSERT_EQ(::write(terminal ? pty.master : child.input, "x", 1), 1);
    EXPECT_EQ(e2e::AwaitKeyWait(child.pid, again, 3000ms), "");
    EXPECT_GT(again, reads);
  }
}

// A wait the check must not take for the key wait, and how the child is set up for it.
struct OtherWait {
  const char* what;
  std::function<void()> wait;
  bool fullOutput = false;  // standard output a full pipe
  bool keyTyped = false;    // a byte waits on standard input
};

TEST(KeyWait, OtherWaitsAreNone) {
  const OtherWait cases[] = {
      {"a poll with a timeout (a paced frame)",
       [] {
         for (;;) {
           pollfd fd{STDIN_FILENO, POLLIN, 0};
           ::poll(&fd, 1, 20);
         }
       }},
      {"a poll for output without a timeout (a blocked frame)",
       [] {
         pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {STDIN_FILENO, 0, 0}};
         ::poll(fds, 2, -1);
       },
       true},
      {"a poll without a timeout that does not watch standard input",
       [] {
         pollfd fd{STDERR_FILENO, 0, 0};
         ::poll(&fd, 1, -1);
       },
       false, true},
      {"a sleep", [] { ::sleep(30); }},
      {"a busy loop",
       [] {
         std::atomic<long> spins{0};
         for (;;) spins.fetch_add(1, std::memory_order_relaxed);
       }},
  };
  for (const OtherWait& c : cases) {
    SCOPED_TRACE(c.what);
    Child child(c.wait, c.fullOutput);
    ASSERT_GT(child.pid, 0);
    if (c.keyTyped) {
      ASSERT_EQ(::write(child.input, "x", 1), 1);
    }
    std::this_thread::sleep_for(100ms);
    long reads = -1;
    EXPECT_NE(e2e::AwaitKeyWait(child.pid, reads, 300ms), "");
  }
}

// A write to a terminal that nobody reads sleeps where a terminal read does (wait_woken): the
// output that cannot take bytes tells the two apart.
TEST(KeyWait, AWriteBlockedOnAFullTerminalIsNone) {
  Terminal pty;
  ASSERT_FALSE(pty.slave.empty());
  Child child([&pty] {
    const int terminal = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ::dup2(terminal, STDOUT_FILENO);
    static const char block[4096] = {};
    while (::write(STDOUT_FILENO, block, sizeof block) > 0) {
    }
  });
  ASSERT_GT(child.pid, 0);
  std::this_thread::sleep_for(200ms);
  char channel[64] = {};
  std::ifstream("/proc/" + std::to_string(child.pid) + "/wchan").read(channel, sizeof channel - 1);
  long reads = -1;
  const std::string state = e2e::AwaitKeyWait(child.pid, reads, 300ms);
  EXPECT_NE(state.find("output"), std::string::npos) << "asleep in " << channel << ": " << state;
}

// The wait must outlast every timed wait the reader makes while keys are idle, or a timed wait
// that has not yet ended would pass for the key wait.
TEST(KeyWait, TheSettleTimeOutlastsTheReadersTimedWaits) {
  EXPECT_GE(e2e::kSettle, 2 * console::kEscapeWait);
  EXPECT_GE(e2e::kSettle, 2 * (console::kFrameInterval + console::kSequenceTime));
}

// A /proc of our own making, for the paths a real process cannot be put on. It holds what a
// process of the same user may read where ptrace is restricted to descendants (stat, wchan, io,
// status) and nothing else: no syscall, no mem.
class FakeProc : public ::testing::Test {
 protected:
  static constexpr pid_t kPid = 4242;
  void SetUp() override {
    char name[] = "/tmp/qw-proc-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    folder_ = root_ + "/" + std::to_string(kPid);
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    Fill();
    e2e::UseProcFolder(root_);
  }
  // A process asleep in a poll, its counts as a real one shows them.
  void Fill() {
    Write("stat", std::to_string(kPid) + " (quillwire) S 1 4242 4242 34816 0 0 0 0 0 0 3 1 0 0\n");
    Write("wchan", "do_sys_poll");
    Write("io", "rchar: 9000\nwchar: 70000\nsyscr: 17\nsyscw: 40\n");
    Write("status",
          "Name:\tquillwire\nvoluntary_ctxt_switches:\t30\n"
          "nonvoluntary_ctxt_switches:\t2\n");
  }
  void TearDown() override {
    e2e::UseProcFolder("");
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  void Write(const char* file, const std::string& text) {
    const std::string path = folder_ + "/" + file;
    std::remove(path.c_str());
    if (!text.empty()) std::ofstream(path) << text;
  }
  std::string root_, folder_;
};

TEST_F(FakeProc, ASleepInAPollThatLastsIsAKeyWaitWithoutSyscallOrMem) {
  long reads = -1;
  EXPECT_EQ(e2e::AwaitKeyWait(kPid, reads, 1000ms), "");
  EXPECT_EQ(reads, 17);
}

// Where the check cannot be made it says why in one line, at once, whatever the patience.
TEST_F(FakeProc, WhatCannotBeReadFailsAtOnceInOneLine) {
  const struct {
    const char* what;
    const char* file;
    const char* text;
  } cases[] = {
      {"no io", "io", ""},
      {"no wait channel shown", "wchan", "0"},
      {"no counts", "status", "Name:\tquillwire\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fill();
    Write(c.file, c.text);
    long reads = -1;
    const auto start = std::chrono::steady_clock::now();
    const std::string state = e2e::AwaitKeyWait(kPid, reads, 10000ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(state.rfind(e2e::kCannotTell, 0), 0u) << state;
    EXPECT_EQ(state.find('\n'), std::string::npos) << state;
  }
}

}  // namespace
