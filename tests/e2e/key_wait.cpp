#include "e2e/key_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {

namespace {

std::string g_proc = "/proc";

std::string ProcPath(pid_t pid, const char* file) {
  return g_proc + "/" + std::to_string(pid) + "/" + file;
}

// The whole of /proc/PID/file; false when it cannot be opened or read, with errno set.
bool ReadProc(pid_t pid, const char* file, std::string& text) {
  text.clear();
  const int fd = ::open(ProcPath(pid, file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  const int error = errno;
  ::close(fd);
  errno = error;
  return n == 0;
}

// The state letter and the parent of /proc/PID/stat, and its name; false when it is gone.
bool ReadStat(pid_t pid, char& state, pid_t& parent, std::string& name) {
  std::string stat;
  if (!ReadProc(pid, "stat", stat)) return false;
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = stat.substr(open + 1, close - open - 1);
  int ppid = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return false;
  parent = static_cast<pid_t>(ppid);
  return true;
}

// The number after `key` at the start of a line of `text`; -1 when there is none.
long Field(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// What the kernel shows of a process at one moment.
struct Snapshot {
  char state = 0;
  std::string channel;  // /proc/PID/wchan: the kernel function it sleeps in, "0" when none
  long reads = -1;      // read and write calls so far (syscr, syscw of /proc/PID/io)
  long writes = -1;
  long switches = -1;  // context switches so far: every wake-up adds one
};

// Empty once `s` is taken; otherwise why not: gone, or (kCannotTell) not readable here.
std::string Take(pid_t pid, Snapshot& s) {
  pid_t parent = 0;
  std::string name, io, status;
  if (!ReadStat(pid, s.state, parent, name)) return "the process is gone";
  if (!ReadProc(pid, "io", io)) {
    return kCannotTell + ProcPath(pid, "io") + ": " + std::strerror(errno) +
           " (this user may not read the process's counts)";
  }
  if (!ReadProc(pid, "status", status) || !ReadProc(pid, "wchan", s.channel)) {
    return "the process is gone";
  }
  s.reads = Field(io, "syscr:");
  s.writes = Field(io, "syscw:");
  const long voluntary = Field(status, "voluntary_ctxt_switches:");
  const long forced = Field(status, "nonvoluntary_ctxt_switches:");
  if (s.reads < 0 || s.writes < 0 || voluntary < 0 || forced < 0) {
    return kCannotTell + std::string("no read, write or context switch counts in ") +
           ProcPath(pid, "io") + " and status";
  }
  s.switches = voluntary + forced;
  return {};
}

// A poll or select (the reader's key wait), or a read that blocks until input comes: a
// terminal's (n_tty_read sleeps in wait_woken) or a pipe's, as `less` waits for its keys. A
// blocked write to a terminal sleeps in wait_woken too; the output check below tells it apart.
bool InAWaitForInput(const std::string& channel) {
  for (const char* name : {"poll", "select", "wait_woken", "n_tty_read", "pipe_read"}) {
    if (channel.find(name) != std::string::npos) return true;
  }
  return false;
}

// Opens the process's descriptor `fd` anew (its terminal, pipe or file) and polls it for
// `events` without waiting: 1 when it is ready, 0 when not, -1 when it cannot be opened (a
// closed descriptor, or a pipe without a reader, on which nothing waits).
int Ready(pid_t pid, int fd, int flags, short events) {
  const std::string path = ProcPath(pid, fd == 0 ? "fd/0" : "fd/1");
  const int opened = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return -1;
  pollfd p{opened, events, 0};
  const bool ready = ::poll(&p, 1, 0) == 1 && (p.revents & events) != 0;
  ::close(opened);
  return ready ? 1 : 0;
}

// Why the first look at the process is no key wait; empty when it may be one.
std::string FirstLook(pid_t pid, const Snapshot& s) {
  if (s.state != 'S') return std::string("the process is in state ") + s.state;
  if (InAWaitForInput(s.channel)) return {};
  std::string channel = s.channel;
  while (!channel.empty() && channel.back() == '\n') channel.pop_back();
  if (channel.empty() || channel == "0") {
    // Asleep with no wait channel shown: the kernel hides it here (or the process only now
    // fell asleep, which a second look tells).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Snapshot again;
    if (Take(pid, again).empty() && again.state == 'S' && again.switches == s.switches &&
        (again.channel.empty() || again.channel.rfind("0", 0) == 0)) {
      return kCannotTell + ProcPath(pid, "wchan") + " shows no wait channel for a sleeping process";
    }
    return "the process only now fell asleep";
  }
  return "asleep in " + channel + ", not in a poll or a read";
}

}  // namespace

void UseProcFolder(const std::string& folder) {
  g_proc = folder.empty() ? "/proc" : folder;
}

pid_t FindProcess(pid_t root, const std::string& name) {
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;  // parent: child and its name
  if (DIR* proc = ::opendir(g_proc.c_str())) {
    while (dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      char state = 0;
      pid_t parent = 0;
      std::string comm;
      if (pid > 0 && ReadStat(pid, state, parent, comm))
        children.emplace(parent, std::pair{pid, comm});
    }
    ::closedir(proc);
  }
  char state = 0;
  pid_t parent = 0;
  std::string comm;
  if (ReadStat(root, state, parent, comm) && comm.rfind(name, 0) == 0) return root;
  std::vector<pid_t> queue{root};
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const auto [first, last] = children.equal_range(queue[at]);
    for (auto it = first; it != last; ++it) {
      if (it->second.second.rfind(name, 0) == 0) return it->second.first;
      queue.push_back(it->second.first);
    }
  }
  return 0;
}

long ReadCalls(pid_t pid) {
  std::string io;
  return ReadProc(pid, "io", io) ? Field(io, "syscr:") : -1;
}

std::string KeyWaitState(pid_t pid, long& reads) {
  Snapshot before, after;
  if (std::string why = Take(pid, before); !why.empty()) return why;
  if (std::string why = FirstLook(pid, before); !why.empty()) return why;
  // A timed wait ends within kSettle and wakes the process; the key wait does not.
  std::this_thread::sleep_for(kSettle);
  if (std::string why = Take(pid, after); !why.empty()) return why;
  reads = after.reads;
  if (after.state != 'S' || after.switches != before.switches) {
    return "the process woke within " + std::to_string(kSettle.count()) + " ms: a timed wait";
  }
  if (after.reads != before.reads || after.writes != before.writes) {
    return "the process read or wrote meanwhile";
  }
  if (Ready(pid, 1, O_WRONLY, POLLOUT) == 0)
    return "its output takes no more bytes: a frame waits to be written";
  if (Ready(pid, 0, O_RDONLY, POLLIN) == 1) {
    return "input waits unread: its poll does not watch standard input";
  }
  return {};
}

std::string AwaitKeyWait(pid_t pid, long& reads, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string state;
  for (;;) {
    long now = -1;
    state = KeyWaitState(pid, now);
    if (state.rfind(kCannotTell, 0) == 0) return state;
    if (state.empty() && reads >= 0 && now <= reads) state = "still in the wait for the last key";
    if (state.empty()) {
      reads = now;
      return state;
    }
    if (std::chrono::steady_clock::now() >= deadline) return state;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace e2e
