// The terminal backend's signal handlers and the wake pipe.
#include "terminal/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "terminal/session.h"

namespace terminal {

namespace {

// ---- What the signal handlers may touch ----

volatile sig_atomic_t g_seen[NSIG] = {};
volatile sig_atomic_t g_anySeen = 0;
int g_wake[2] = {-1, -1};
struct sigaction g_previous[NSIG];

// ---- The main flow's own ----

int g_endingSignal = 0;

constexpr int kRecordedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

extern "C" void RecordSignal(int signal) {
  const int savedErrno = errno;
  g_seen[signal] = 1;
  g_anySeen = 1;
  const char byte = static_cast<char>(signal);
  const ssize_t written = ::write(g_wake[1], &byte, 1);  // a full pipe already wakes the waiter
  (void)written;
  errno = savedErrno;
}

extern "C" void FatalSignal(int signal, siginfo_t* info, void*) {
  RestoreFromHandler();
  ::sigaction(signal, &g_previous[signal], nullptr);
  // A signal that was sent (abort, kill) is sent again, to the previous handler; one caused by
  // the faulting instruction comes again by itself when the handler returns.
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

bool IsEnding(int signal) {
  for (int ending : kEndingSignals) {
    if (signal == ending) return true;
  }
  return false;
}

// The ending signals interrupt whatever call waits (no SA_RESTART), so that a write to a blocked
// pipe or terminal returns and the signal is seen; the others restart it.
void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = handler == RecordSignal && IsEnding(signal) ? 0 : SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

void OpenWakePipe() {
  if (::pipe(g_wake) != 0) return;
  for (int fd : g_wake) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

void InstallHandlers() {
  OpenWakePipe();
  for (int signal : kRecordedSignals) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN && signal != SIGCONT && signal != SIGWINCH) continue;
    SetDisposition(signal, RecordSignal);
  }
  SetDisposition(SIGPIPE, SIG_IGN);  // a closed output shows as a failed write

  // The fatal signals run on a stack of their own, so that even a stack overflow restores.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = FatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(signal, &action, &g_previous[signal]);
  }
}

int WakeFd() {
  return g_wake[0];
}

void DrainWakePipe() {
  char buffer[64];
  while (::read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeAnySignal() {
  if (!g_anySeen) return false;
  g_anySeen = 0;
  DrainWakePipe();
  return true;
}

bool AnySignalPending() {
  return g_anySeen != 0;
}

bool TakeSignal(int signal) {
  if (!g_seen[signal]) return false;
  g_seen[signal] = 0;
  return true;
}

int NoteEndingSignal() {
  for (int signal : kEndingSignals) {
    if (g_seen[signal] && g_endingSignal == 0) g_endingSignal = signal;
    g_seen[signal] = 0;
  }
  return g_endingSignal;
}

void NoteEnding(int signal) {
  if (g_endingSignal == 0) g_endingSignal = signal;
}

int EndingSignal() {
  return g_endingSignal;
}

void StopProcess() {
  SetDisposition(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);  // stops here until continued
  SetDisposition(SIGTSTP, RecordSignal);
  g_seen[SIGCONT] = 0;  // the continue that ends our own stop is no news
}

void EndByNotedSignal() {
  if (g_endingSignal == 0) return;
  SetDisposition(g_endingSignal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, g_endingSignal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(g_endingSignal);
}

}  // namespace terminal
