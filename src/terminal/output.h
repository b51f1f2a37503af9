// The terminal backend's writer: every byte for the terminal goes through WriteAll, which waits
// as output takes it and notes a failure instead of acting on it.
#pragma once

#include <string_view>

namespace terminal {

// How a write waits for output. A frame waits as long as output takes, but stops for an ending
// signal; giving the terminal back on the way out waits a bounded time and stops for nothing,
// since the restoring bytes are what the signal is waiting for.
enum class Writing { kFrame, kTeardown };

// Writes all the bytes to standard output, in as few writes as output takes. False once output
// is gone, or when a frame stopped for an ending signal. Each write is at most PIPE_BUF bytes
// after output said it has room, so that it does not block for long, and an ending signal is
// seen between any two.
bool WriteAll(std::string_view bytes, Writing how = Writing::kFrame);

// True once output could not be written (a closed pipe, a hung-up terminal, a full disk, or on
// the way out output that stood still); nothing is written after that.
bool OutputGone();
// Why: the errno of the failed write, EIO for a hang-up, EAGAIN for output that stood still.
int OutputError();

}  // namespace terminal
