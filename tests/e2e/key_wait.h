// Whether a program on a terminal waits for a key now, as the kernel shows it: asleep in a poll
// without a timeout that watches its standard input for input. A screen that looks complete
// is not enough: an animated screen's last frame shows a moment before the program reaches its
// key wait, and every key loop drops the keys already waiting before it waits, so a key sent
// in that moment is lost as typed ahead.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace e2e {

// The first process at or under `root` whose name starts with `name`; 0 when there is none.
pid_t FindProcess(pid_t root, const std::string& name);

// The read calls the process has made so far (syscr of /proc/PID/io); -1 when unknown.
long ReadCalls(pid_t pid);

// Empty when the process waits for a key now; otherwise what it does instead. `reads` is set to
// its read calls, which do not change while it waits.
std::string KeyWaitState(pid_t pid, long& reads);

// Waits until the process waits for a key in a wait that began after it read input, when
// `reads` (its read calls when the last key was sent) is not -1. Empty once it does, with
// `reads` updated; otherwise what it was doing at the end of `patience`.
std::string AwaitKeyWait(pid_t pid, long& reads, std::chrono::milliseconds patience);

}  // namespace e2e
