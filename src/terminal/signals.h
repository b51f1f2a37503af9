// The signals the terminal backend hears. Their handlers only note the signal and write a byte to
// a pipe that every wait also watches; the main flow stops, resumes, redraws or ends. Only the
// fatal signals give the terminal back inside their handler (RestoreFromHandler, session.h).
#pragma once

namespace terminal {

// Installs the handlers (a signal ignored when the program started stays ignored), ignores
// SIGPIPE (a closed output shows as a failed write) and opens the wake pipe. Once, at start-up.
void InstallHandlers();

// The wake pipe's reading end: readable once a signal has come.
int WakeFd();

// True when a signal came since the last call; the wake pipe is emptied.
bool TakeAnySignal();
// True when a signal came since the last call: at once, without emptying the wake pipe (a
// write's wait looks at this between any two writes).
bool AnySignalPending();
// Empties the wake pipe and leaves what came noted for the next TakeAnySignal: for a wait that
// acts on one signal and leaves the rest to the main flow.
void DrainWakePipe();
// True, once, when this stop, continue or resize signal came.
bool TakeSignal(int signal);

// The ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that came are noted: the first is the
// one the program ends by. That signal, or 0 while none has come.
int NoteEndingSignal();
// Notes `signal` as the ending signal, as if it had come (Ctrl-C typed as a byte).
void NoteEnding(int signal);
// The ending signal noted, or 0.
int EndingSignal();

// Ctrl-Z: stops the process as SIGTSTP's default action does, until it is continued.
void StopProcess();
// Ends the process by the ending signal noted, as that signal's default action would. Returns
// when none was noted.
void EndByNotedSignal();

}  // namespace terminal
