/*
 * Runs a program on a pseudo-terminal and exchanges raw bytes with it. Start forks the child and
 * leaves its process id and the master side in Session, which the other functions work on. Both
 * readers go through ReadSome, so the time of the last byte is kept in one place. End closes the
 * master and collects the child.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "e2e/key_wait.h"

namespace pty {

namespace {

// Reads what is there, waiting at most `ms` for it; appends to `out`. False at end of output.
bool ReadSome(Session& session, int ms, std::string& out) {
  pollfd fd{session.master, POLLIN, 0};
  const int ready = ::poll(&fd, 1, ms);
  // A timeout is no end of output: true with nothing added tells the callers to go on.
  if (ready <= 0) return true;
  char buffer[65536];
  const ssize_t n = ::read(session.master, buffer, sizeof buffer);
  if (n > 0) {
    session.lastByte = Clock::now();
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // An interrupted read may be tried again; a plain 0, or the error Linux gives once the slave
  // side is closed, ends the output.
  return n < 0 && errno == EINTR;
}

}  // namespace

bool Start(Session& session, const std::vector<std::string>& argv, int columns, int rows) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
  const char* name = ::ptsname(master);
  if (name == nullptr) return false;
  const std::string slaveName = name;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  session.started = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    // The open comes after setsid, because only a session leader without a terminal can take this
    // one as its controlling terminal.
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    ::close(master);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);  // the frames are read as UTF-8, whatever our locale is
    ::unsetenv("COLORTERM");
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  session.pid = child;
  session.master = master;
  session.lastByte = session.started;
  return true;
}

std::string ReadUntilWaiting(Session& session, std::chrono::milliseconds quiet,
                             std::chrono::milliseconds limit) {
  std::string out;
  const Clock::time_point end = Clock::now() + limit;
  // Quiet is counted from this call, not from session.lastByte: after a pause of a second that
  // time would already be older than 150 ms, and the loop could stop before the answer to a new
  // key.
  Clock::time_point lastSeen = Clock::now();
  while (Clock::now() < end) {
    const std::size_t before = out.size();
    if (!ReadSome(session, 10, out)) break;
    if (out.size() != before) lastSeen = Clock::now();
    long reads = -1;
    if (Clock::now() - lastSeen >= quiet && e2e::KeyWaitState(session.pid, reads).empty()) break;
  }
  return out;
}

std::string ReadBytes(Session& session, std::size_t count, std::chrono::milliseconds limit) {
  std::string out;
  const Clock::time_point end = Clock::now() + limit;
  // The result may be longer than count, since one read takes whatever is there.
  while (out.size() < count && Clock::now() < end) {
    if (!ReadSome(session, 10, out)) break;
  }
  return out;
}

bool Send(Session& session, std::string_view keys) {
  return ::write(session.master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

void End(Session& session) {
  if (session.master >= 0) {
    ::close(session.master);  // the terminal hangs up
    session.master = -1;
  }
  if (session.pid > 0) {
    int status = 0;
    // Up to 200 waits of 10 ms give the child about two seconds to end by itself. Once this loop
    // has collected it, the next waitpid returns -1, not 0, and the kill is skipped.
    for (int i = 0; i < 200 && ::waitpid(session.pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(session.pid, &status, WNOHANG) == 0) {
      ::kill(session.pid, SIGKILL);
      ::waitpid(session.pid, &status, 0);
    }
    session.pid = -1;
  }
}

}  // namespace pty
