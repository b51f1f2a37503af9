#include "terminal/output.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>

#include "terminal/session.h"
#include "terminal/signals.h"

namespace terminal {

namespace {

bool g_outputGone = false;
int g_outputError = 0;

// How long the way out waits for output that does not take the restoring bytes.
constexpr int kLeaveWaitMs = 1000;

void Fail(int error) {
  g_outputGone = true;
  g_outputError = error;
}

// Waits until output can take bytes: true then. A frame's wait watches the wake pipe until it
// first wakes it (after that a signal still interrupts the wait, as the ending signals do not
// restart calls); the way out's wait is bounded.
bool AwaitOutput(Writing how, bool& watchWake) {
  const bool teardown = how == Writing::kTeardown;
  pollfd fds[2] = {{kOutputFd, POLLOUT, 0}, {WakeFd(), POLLIN, 0}};
  const int count = watchWake && !teardown ? 2 : 1;
  const int ready = ::poll(fds, count, teardown ? kLeaveWaitMs : -1);
  if (ready == 0) {
    Fail(EAGAIN);  // on the way out, output has stood still: the rest is not sent
    return false;
  }
  if (ready < 0) return false;  // interrupted: the caller looks at the signals again
  if (count == 2 && (fds[1].revents & POLLIN) != 0) watchWake = false;
  if ((fds[0].revents & POLLOUT) != 0) return true;
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    Fail(EIO);  // the other end went away while we waited to write
  }
  return false;
}

}  // namespace

bool WriteAll(std::string_view bytes, Writing how) {
  bool watchWake = true;
  while (!bytes.empty()) {
    if (how == Writing::kFrame && AnySignalPending() && NoteEndingSignal() != 0) return false;
    if (g_outputGone) return false;
    if (!AwaitOutput(how, watchWake)) continue;
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), PIPE_BUF);
    const ssize_t n = ::write(kOutputFd, bytes.data(), chunk);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      Fail(n < 0 ? errno : EIO);  // a closed pipe, a hung-up terminal, a full disk
      return false;
    }
  }
  return !g_outputGone;
}

bool OutputGone() {
  return g_outputGone;
}

int OutputError() {
  return g_outputError;
}

}  // namespace terminal
