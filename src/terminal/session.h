// Start-up and teardown of the terminal, in one place: the standard descriptors, raw mode, the
// alternate screen, the bytes that give the terminal back, and the way out, on every path (an
// exit, a stop, a fatal signal, a return from main).
#pragma once

#include <unistd.h>

#include <string_view>

#include "terminal/size_request.h"
#include "terminal/terminal_profile.h"

namespace terminal {

inline constexpr int kInputFd = STDIN_FILENO;
inline constexpr int kOutputFd = STDOUT_FILENO;

// What start-up found: whether each is a terminal, and the terminal's profile.
bool InputIsTerminal();
bool OutputIsTerminal();
const TerminalProfile& Profile();

// Whether this process's group is the terminal's foreground job on `fd` (or `fd` is no
// controlling terminal): only then are the terminal's modes and screen ours to change. Safe in a
// signal handler.
bool InForeground(int fd);

// Raw mode on standard input and the alternate screen on standard output, where each is a
// terminal and is not set already: at start-up and after a stop.
void Enter();
// Gives the terminal back. `when` is TCSADRAIN for a stop, where output is still flowing, and
// TCSANOW on the way out, which must not wait for output that may never drain. A reader stopped
// from outside (SIGSTOP) and ended from the background has no terminal to give back: the shell
// took it, with its own modes, when the job stopped.
void Leave(int when);
// A reader whose job is in the background waits for the foreground before it touches the
// terminal, stopped as any job that wants its terminal is (SIGTTOU); an ending signal meanwhile
// is noted and the wait ends (kill %1 sends SIGTERM, then SIGCONT). Where the stop does not hold
// (SIGTTOU ignored, an orphaned job) it looks again every tenth of a second.
void AwaitForeground();
// Continued after a stop that was not ours: whatever the shell did to the terminal is undone by
// the next Enter, which sets both modes again.
void ForgetModes();
// The fatal signals' handler gives the terminal back with this: prepared bytes and tcsetattr.
void RestoreFromHandler();
// The terminal was asked to grow to `askedFor`; `giveBack` asks for its old size again, which it
// gets on the way out unless its size has changed since (the reader resized it). False when the
// request is too long to keep.
bool KeepSizeToGiveBack(std::string_view giveBack, Size askedFor);

// The backend's last two calls (console::Backend::shutdown and exit).
void Shutdown();
[[noreturn]] void Exit(int status);

// ---- The backend's side, in terminal.cpp ----

// Sets the frames' options from the profile, finds the terminal's size, and routes the console
// through the terminal backend.
void StartBackend();
// Output that is no terminal gets the screen as it was left, for whoever reads it later.
void DrawLastFrame();

}  // namespace terminal
