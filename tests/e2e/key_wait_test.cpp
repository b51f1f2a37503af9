// The key-wait check the end-to-end walks rely on, against processes whose waits are known: a
// check that said "waiting" too early would let every walk race the reader again.
#include "e2e/key_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A child that runs `wait` with standard input a pipe; the test holds the pipe's other end.
struct Child {
  pid_t pid = -1;
  int input = -1;
  Child(const std::function<void()>& wait) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[0], STDIN_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      wait();
      std::_Exit(0);
    }
    ::close(fds[0]);
    input = fds[1];
  }
  ~Child() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(input);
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

TEST(KeyWait, OtherWaitsAreNone) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a poll with a timeout (a paced frame)",
       [] {
         for (;;) {
           pollfd fd{STDIN_FILENO, POLLIN, 0};
           ::poll(&fd, 1, 20);
         }
       }},
      {"a poll for output without a timeout (a blocked frame)",
       [] {
         pollfd fd{STDIN_FILENO, POLLOUT, 0};  // a pipe's reading end is never writable
         ::poll(&fd, 1, -1);
       }},
      {"a sleep", [] { ::sleep(30); }},
      {"a busy loop",
       [] {
         std::atomic<long> spins{0};
         for (;;) spins.fetch_add(1, std::memory_order_relaxed);
       }},
  };
  for (const auto& [what, wait] : cases) {
    SCOPED_TRACE(what);
    Child child(wait);
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(100ms);
    long reads = -1;
    EXPECT_NE(e2e::AwaitKeyWait(child.pid, reads, 300ms), "");
  }
}

}  // namespace
