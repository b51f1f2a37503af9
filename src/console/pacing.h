// The pace of an animated Screen on a real display, the terminal's and the web page's alike:
// each escape sequence takes a fixed drawing time, as on the PC console the issue was made for.
#pragma once

#include <chrono>

namespace console {

using PaceClock = std::chrono::steady_clock;

// The drawing time of one escape sequence. The animated title holds about 3,600 sequences:
// about 2.3 seconds. Every other Screen is shown at once.
inline constexpr std::chrono::microseconds kSequenceTime{650};
// While drawing is paced, a frame is shown whenever drawing runs this far ahead of the clock.
inline constexpr std::chrono::milliseconds kFrameInterval{16};

// Counts one more sequence on the pace clock. True when drawing has run a frame ahead of it:
// the caller shows what is drawn so far, then waits until `clock`.
inline bool PaceOneSequence(PaceClock::time_point& clock, PaceClock::time_point now) {
  // Drawing time is owed from the last paced sequence on; after a pause (a key wait) it starts
  // again from now. A wake-up a little late is no pause: the clock keeps its count.
  if (now - clock > kFrameInterval) clock = now;
  clock += kSequenceTime;
  return clock - now >= kFrameInterval;
}

}  // namespace console
