#include "terminal/input.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "terminal/session.h"
#include "terminal/signals.h"

namespace terminal {

namespace {

using Clock = std::chrono::steady_clock;

struct InputState {
  console::KeyDecoder decoder;
  bool ended = false;
  Clock::time_point lastByte{};
};

InputState g_input;

void EndOfInput() {
  ExpireHeld();  // a last lone ESC is still the Escape key
  g_input.ended = true;
}

// Reads what standard input holds (the caller saw it ready) and decodes it.
void ReadInput() {
  char buffer[4096];
  const ssize_t n = ::read(kInputFd, buffer, sizeof buffer);
  if (n > 0) {
    g_input.lastByte = Clock::now();
    // One vector for every read: endless input allocates nothing as it goes.
    static std::vector<std::uint8_t> keys;
    keys.clear();
    const bool afterEscape = console::HeldAfterEscape(g_input.decoder);
    console::FeedKeys(g_input.decoder, std::string_view(buffer, static_cast<std::size_t>(n)), keys);
    Deliver(keys, afterEscape);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    EndOfInput();  // closed, or a hung-up terminal (EIO): never wait on it again
  }
}

}  // namespace

void UseInputCharset(const console::EightBitCharset* charset) {
  g_input.decoder.charset = charset;
}

bool InputEnded() {
  return g_input.ended;
}

bool InputPending() {
  return console::KeysPending(g_input.decoder);
}

// How long a held ESC still waits for the rest of a sequence, in whole milliseconds rounded
// up; 0 when its wait is over.
int EscapeWaitLeft() {
  const auto left = g_input.lastByte + console::kEscapeWait - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void ExpireHeld() {
  std::vector<std::uint8_t> keys;
  const bool afterEscape = console::HeldAfterEscape(g_input.decoder);
  console::ExpireKeys(g_input.decoder, keys);
  Deliver(keys, afterEscape);
}

// Reads input once if it is ready now.
void ReadIfReady() {
  pollfd fd{kInputFd, POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0) return;
  if (fd.revents & POLLNVAL) {
    EndOfInput();
  } else {
    ReadInput();
  }
}

// Waits at most `ms` for input or a signal and takes whichever came. False when neither did.
bool AwaitInput(int ms) {
  pollfd fds[2] = {{kInputFd, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, ms);
  if (ready < 0) {
    if (errno != EINTR && errno != EAGAIN) EndOfInput();
    HandleSignals();
    return true;
  }
  if (ready == 0) return false;
  if (fds[1].revents & POLLIN) HandleSignals();
  if (fds[0].revents & POLLNVAL) {
    EndOfInput();
  } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    ReadInput();
  }
  return true;
}

}  // namespace terminal
