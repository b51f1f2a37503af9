// The real binary under faults: a storm of random keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/faults.h"

namespace {

using namespace faults;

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

// Every file in the folder is a whole saved article: the header first. (A storm saves under
// whatever names it types.)
std::size_t CheckSavedFiles(const std::string& folder) {
  std::size_t files = 0;
  for (const std::string& name : Listing(folder)) {
    const std::string path = folder + "/" + name;
    struct stat s {};
    if (::lstat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
    ++files;
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind(kSavedHeader, 0), 0u) << "not a saved article: " << path;
    EXPECT_GT(text.size(), sizeof kSavedHeader + 8) << "no page in the save: " << path;
  }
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

}  // namespace
