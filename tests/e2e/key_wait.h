// Whether a program on a terminal waits for a key now, as the kernel shows it to any process of
// the same user: asleep in a poll, or in a read of its terminal or pipe as `less` waits
// (/proc/PID/stat and wchan), and staying asleep, with no read,
// write or wake-up (/proc/PID/io and status), for longer than any timed wait the program makes
// while keys are idle; its output able to take bytes and no input left unread (its descriptors
// 0 and 1, reopened through /proc/PID/fd). A screen that looks complete is not enough: an
// animated screen's last frame shows a moment before the program reaches its key wait, and every
// key loop drops the keys already waiting before it waits, so a key sent in that moment is lost
// as typed ahead.
//
// All of these are open to a process that may only read another (ptrace's read mode), so the
// check works for a program the test did not start (one under a tmux server) where ptrace is
// restricted to descendants; /proc/PID/syscall and mem, which need the right to attach, are
// never read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace e2e {

// How long a wait must last, unbroken, to count as the key wait. The program's timed waits while
// keys are idle are shorter: the rest of an escape sequence (console::kEscapeWait) and a paced
// frame (console::kFrameInterval and one console::kSequenceTime); twice the longer of them is
// enough, and key_wait_test holds the bound to them.
inline constexpr std::chrono::milliseconds kSettle{50};

// Every answer that says the check cannot be made here starts with this; it never changes
// with waiting, so AwaitKeyWait gives it at once.
inline constexpr char kCannotTell[] = "cannot tell whether the program waits for a key: ";

// The first process at or under `root` whose name starts with `name`; 0 when there is none.
pid_t FindProcess(pid_t root, const std::string& name);

// The read calls the process has made so far (syscr of /proc/PID/io); -1 when unknown.
long ReadCalls(pid_t pid);

// Empty when the process waits for a key now; otherwise what it does instead, or why that
// cannot be told here (kCannotTell). `reads` is set to its read calls, which do not change
// while it waits. Takes kSettle when the process sleeps in a poll or a read.
std::string KeyWaitState(pid_t pid, long& reads);

// Waits until the process waits for a key in a wait that began after it read input, when
// `reads` (its read calls when the last key was sent) is not -1. Empty once it does, with
// `reads` updated; otherwise what it was doing at the end of `patience`, or at once why it
// cannot be told here.
std::string AwaitKeyWait(pid_t pid, long& reads, std::chrono::milliseconds patience);

// For the check's own tests: the folder read in place of /proc ("/proc" again when empty).
void UseProcFolder(const std::string& folder);

}  // namespace e2e
