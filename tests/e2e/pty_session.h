// A program on a pseudo-terminal of its own, as a reader's terminal would run it: what it writes
// comes back as bytes, keys go in as bytes, and the time of every byte is known. Used by the
// frame tests and by bench/measure.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace pty {

using Clock = std::chrono::steady_clock;

struct Session {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point started{};
  Clock::time_point lastByte{};  // when the last byte read so far arrived
};

// Starts argv[0] (a path) with the arguments on a new pseudo-terminal of this size, as the
// controlling terminal of a session of its own, with TERM=xterm-256color. False on failure.
bool Start(Session& session, const std::vector<std::string>& argv, int columns, int rows);

// Reads everything the program writes until it has written nothing for `quiet` and waits for a
// key (e2e/key_wait.h), or until `limit` has passed. Returns the bytes.
std::string ReadUntilWaiting(Session& session,
                             std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                             std::chrono::milliseconds limit = std::chrono::seconds(10));

// Reads until `count` bytes have come, or `limit` has passed. Returns the bytes.
std::string ReadBytes(Session& session, std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

// Types the bytes, as one write.
bool Send(Session& session, std::string_view keys);

// Hangs up the terminal and collects the program. Safe to call twice.
void End(Session& session);

// Ends the session when it goes out of scope, whatever failed before.
struct EndAtExit {
  Session& session;
  ~EndAtExit() { End(session); }
};

}  // namespace pty
