#include "e2e/key_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {

namespace {

std::string ReadProcFile(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The state letter and the parent of /proc/PID/stat, and its name; false when it is gone.
bool ReadStat(pid_t pid, char& state, pid_t& parent, std::string& name) {
  const std::string stat = ReadProcFile(pid, "stat");
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = stat.substr(open + 1, close - open - 1);
  int ppid = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return false;
  parent = static_cast<pid_t>(ppid);
  return true;
}

// Whether the poll array at `address` in the process watches standard input for input.
std::string WatchesStandardInput(pid_t pid, unsigned long address, unsigned long count) {
  if (count == 0 || count > 16) return "a poll of " + std::to_string(count) + " descriptors";
  const std::string path = "/proc/" + std::to_string(pid) + "/mem";
  const int mem = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return "cannot read " + path + ": " + std::strerror(errno);
  std::vector<pollfd> fds(count);
  const ssize_t want = static_cast<ssize_t>(count * sizeof(pollfd));
  const ssize_t got =
      ::pread(mem, fds.data(), static_cast<std::size_t>(want), static_cast<off_t>(address));
  ::close(mem);
  if (got != want) return "cannot read the poll array of " + path;
  for (const pollfd& fd : fds) {
    if (fd.fd == STDIN_FILENO && (fd.events & POLLIN) != 0) return {};
  }
  return "a poll without a timeout that does not watch standard input";
}

}  // namespace

pid_t FindProcess(pid_t root, const std::string& name) {
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;  // parent: child and its name
  if (DIR* proc = ::opendir("/proc")) {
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
  std::istringstream io(ReadProcFile(pid, "io"));
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("syscr:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::string KeyWaitState(pid_t pid, long& reads) {
  const long before = ReadCalls(pid);
  if (before < 0) return "cannot read /proc/" + std::to_string(pid) + "/io";
  char state = 0;
  pid_t parent = 0;
  std::string name;
  if (!ReadStat(pid, state, parent, name)) return "the process is gone";
  if (state != 'S') return std::string("the process is in state ") + state;
  // "NR arg1 arg2 ...", or "running"; readable where the process could be traced.
  const std::string call = ReadProcFile(pid, "syscall");
  if (call.empty()) return "cannot read /proc/" + std::to_string(pid) + "/syscall";
  long number = -1;
  unsigned long args[3] = {};
  if (std::sscanf(call.c_str(), "%ld %lx %lx %lx", &number, &args[0], &args[1], &args[2]) != 4) {
    return "in no system call: " + call;
  }
  bool forever = false;
#ifdef SYS_poll
  // poll(fds, nfds, timeout): an int timeout of -1 is no timeout.
  if (number == SYS_poll) forever = static_cast<int>(args[2] & 0xFFFFFFFFu) < 0;
#endif
  // ppoll(fds, nfds, timeout, ...): no timeout is a null pointer.
  if (number == SYS_ppoll) forever = args[2] == 0;
#ifdef SYS_poll
  if (number != SYS_poll && number != SYS_ppoll) return "in system call " + call;
#else
  if (number != SYS_ppoll) return "in system call " + call;
#endif
  if (!forever) return "in a poll with a timeout: " + call;
  if (std::string watch = WatchesStandardInput(pid, args[0], args[1]); !watch.empty()) return watch;
  reads = ReadCalls(pid);
  if (reads != before) return "the process read meanwhile";
  return {};
}

std::string AwaitKeyWait(pid_t pid, long& reads, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string state;
  for (;;) {
    long now = -1;
    state = KeyWaitState(pid, now);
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
