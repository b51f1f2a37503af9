// The terminal backend: termios raw mode, the alternate screen, frames of the model, pacing of
// escape sequences, the size check, keys through the key decoder, and the signals that must give
// the terminal back.
//
// Signal handlers only record the signal and write a byte to a pipe that every wait also watches;
// the main flow restores, suspends or redraws. Only the fatal signals restore inside the handler,
// with a prepared byte string and tcsetattr.
#include "terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "console/locale_charset.h"
#include "console/pacing.h"
#include "terminal/renderer.h"
#include "terminal/size_request.h"
#include "terminal/terminal_profile.h"

namespace terminal {

using console::Backend;
using console::ExpireKeys;
using console::FeedKeys;
using console::InputEnd;
using console::kColumns;
using console::kEscapeWait;
using console::KeyDecoder;
using console::KeyRead;
using console::KeysDueNow;
using console::KeysPending;
using console::kKeyboardBuffer;
using console::kRows;
using console::Model;
using console::PaceOneSequence;
using console::ScreenModel;
using console::UseBackend;

namespace {

using Clock = std::chrono::steady_clock;

// The alternate screen, no autowrap (the last column and row are written without scrolling),
// a visible cursor.
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?7l\x1b[?25h";
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// The Linux virtual console has no alternate screen: it is cleared instead.
constexpr std::string_view kClearScreen = "\x1b[0m\x1b[H\x1b[2J";

// ---- What the signal handlers may touch ----

int g_in = STDIN_FILENO;
int g_out = STDOUT_FILENO;
termios g_saved{};
char g_restoreBytes[128];
std::size_t g_restoreLength = 0;
char g_giveBackBytes[32];  // the request for the terminal's old size, once it was asked to grow
volatile sig_atomic_t g_giveBackLength = 0;
volatile sig_atomic_t g_rawActive = 0;     // raw mode is set on standard input
volatile sig_atomic_t g_screenActive = 0;  // the alternate screen is shown on standard output
volatile sig_atomic_t g_seen[NSIG] = {};
volatile sig_atomic_t g_anySeen = 0;
int g_wake[2] = {-1, -1};
struct sigaction g_previous[NSIG];

constexpr int kRecordedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// Ctrl-C as a key byte: what a terminal sends when it does not make it SIGINT.
constexpr std::uint8_t kCtrlC = 3;

extern "C" void RecordSignal(int signal) {
  const int savedErrno = errno;
  g_seen[signal] = 1;
  g_anySeen = 1;
  const char byte = static_cast<char>(signal);
  const ssize_t written = ::write(g_wake[1], &byte, 1);  // a full pipe already wakes the waiter
  (void)written;
  errno = savedErrno;
}

void WriteFromHandler(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(g_out, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Whether this process's group is the terminal's foreground job: only then are the terminal's
// modes and screen ours to change. From the background, tcsetattr would stop the process with
// SIGTTOU (and again on every continue), and the bytes would land on another program's screen.
// A descriptor that is no controlling terminal answers with an error: nothing to fear there.
// Safe in a signal handler.
bool InForeground(int fd) {
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();
}

extern "C" void FatalSignal(int signal, siginfo_t* info, void*) {
  const bool foreground = InForeground(g_out);
  if (g_screenActive && foreground) WriteFromHandler(g_restoreBytes, g_restoreLength);
  if (foreground) WriteFromHandler(g_giveBackBytes, static_cast<std::size_t>(g_giveBackLength));
  g_giveBackLength = 0;
  if (g_rawActive && InForeground(g_in)) ::tcsetattr(g_in, TCSANOW, &g_saved);
  g_screenActive = 0;
  g_rawActive = 0;
  ::sigaction(signal, &g_previous[signal], nullptr);
  // A signal that was sent (abort, kill) is sent again, to the previous handler; one caused by
  // the faulting instruction comes again by itself when the handler returns.
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

// ---- The keyboard buffer ----

// Key bytes in the order they came, at most console::kKeyboardBuffer of them.
struct KeyBuffer {
  std::array<std::uint8_t, kKeyboardBuffer> bytes{};
  std::size_t first = 0;
  std::size_t count = 0;
};

bool Empty(const KeyBuffer& buffer) {
  return buffer.count == 0;
}
std::size_t Room(const KeyBuffer& buffer) {
  return buffer.bytes.size() - buffer.count;
}
void Push(KeyBuffer& buffer, std::uint8_t byte) {
  buffer.bytes[(buffer.first + buffer.count) % buffer.bytes.size()] = byte;
  ++buffer.count;
}
std::uint8_t Pop(KeyBuffer& buffer) {
  const std::uint8_t byte = buffer.bytes[buffer.first];
  buffer.first = (buffer.first + 1) % buffer.bytes.size();
  --buffer.count;
  return byte;
}

// ---- The main flow's state (signal handlers never touch it) ----

struct TerminalSession {
  bool started = false;
  bool inTty = false;
  bool outTty = false;
  termios raw{};
  int width = kColumns;
  int height = kRows;
  bool tooSmall = false;
  bool noticeShown = false;
  render::FrontBuffer front;
  TerminalProfile profile;
  render::Options options;
  KeyDecoder decoder;
  KeyBuffer keys;
  KeyBuffer later;            // keys read after an ESC in the same read (KeysDueNow)
  bool scanCodeNext = false;  // the last key byte read was the 0 of an extended key
  bool inputEnded = false;
  Clock::time_point lastByte{};
  Clock::time_point paceClock{};
  bool outputGone = false;
  int outputError = 0;
  bool outputErrorShown = false;
  int endingSignal = 0;  // the ending signal that came, once one has: the program is to end
  Size askedFor{};       // the size the terminal was asked to grow to; 0x0 when it was not
};

// The one terminal this process drives: what the main flow knows of it between calls.
TerminalSession g_session;

// An ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is noted; the program is to end as soon
// as it can: nothing more is drawn, any write under way stops, and the next read reports it
// (console::ReadKey then ends the program: files are abandoned and the terminal restored as for
// any exit, and then the signal ends the program as it would have; see Exit). True once one
// has come.
bool NoteEndingSignal() {
  for (int signal : kEndingSignals) {
    if (g_seen[signal] && g_session.endingSignal == 0) g_session.endingSignal = signal;
    g_seen[signal] = 0;
  }
  return g_session.endingSignal != 0;
}

// The program is to end: an ending signal came, or output is gone.
bool Ending() {
  return g_session.endingSignal != 0 || g_session.outputGone;
}

// How a write waits for output. A frame waits as long as output takes, but stops for an
// ending signal; giving the terminal back on the way out waits a bounded time and stops for
// nothing, since the restoring bytes are what the signal is waiting for.
enum class Writing { kFrame, kTeardown };

// How long the way out waits for output that does not take the restoring bytes.
constexpr int kLeaveWaitMs = 1000;

// Waits until output can take bytes: true then. A frame's wait watches the wake pipe until it
// first wakes it (after that a signal still interrupts the wait, as the ending signals do not
// restart calls); the way out's wait is bounded.
bool AwaitOutput(Writing how, bool& watchWake) {
  const bool teardown = how == Writing::kTeardown;
  pollfd fds[2] = {{g_out, POLLOUT, 0}, {g_wake[0], POLLIN, 0}};
  const int count = watchWake && !teardown ? 2 : 1;
  const int ready = ::poll(fds, count, teardown ? kLeaveWaitMs : -1);
  if (ready == 0) {
    g_session.outputGone = true;  // on the way out, output has stood still: the rest is not sent
    g_session.outputError = EAGAIN;
    return false;
  }
  if (ready < 0) return false;  // interrupted: the caller looks at the signals again
  if (count == 2 && (fds[1].revents & POLLIN) != 0) watchWake = false;
  if ((fds[0].revents & POLLOUT) != 0) return true;
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    g_session.outputGone = true;  // the other end went away while we waited to write
    g_session.outputError = EIO;
  }
  return false;
}

// Writes all the bytes, in as few writes as output takes. False once output is gone, or when a
// frame stopped for an ending signal. Each write is at most PIPE_BUF bytes after output said
// it has room, so that it does not block for long, and an ending signal is seen between any two.
// A failure is noted (outputGone), never acted on here.
bool WriteAll(std::string_view bytes, Writing how = Writing::kFrame) {
  bool watchWake = true;
  while (!bytes.empty()) {
    if (how == Writing::kFrame && g_anySeen && NoteEndingSignal()) return false;
    if (g_session.outputGone) return false;
    if (!AwaitOutput(how, watchWake)) continue;
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), PIPE_BUF);
    const ssize_t n = ::write(g_out, bytes.data(), chunk);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      g_session.outputGone = true;  // a closed pipe, a hung-up terminal, a full disk
      g_session.outputError = n < 0 ? errno : EIO;
      return false;
    }
  }
  return !g_session.outputGone;
}

void Enter() {
  if (g_session.inTty && !g_rawActive) {
    ::tcsetattr(g_in, TCSADRAIN, &g_session.raw);
    g_rawActive = 1;
  }
  if (g_session.outTty && !g_screenActive) {
    g_screenActive = 1;
    WriteAll(kEnterScreen);
  }
}

// Gives the terminal back. `when` is TCSADRAIN for a stop, where output is still flowing, and
// TCSANOW on the way out, which must not wait for output that may never drain. A reader stopped
// from outside (SIGSTOP) and ended from the background has no terminal to give back: the shell
// took it, with its own modes, when the job stopped.
void Leave(int when) {
  if (g_screenActive) {
    g_screenActive = 0;
    if (InForeground(g_out)) {
      WriteAll(std::string_view(g_restoreBytes, g_restoreLength),
               when == TCSANOW ? Writing::kTeardown : Writing::kFrame);
    }
  }
  if (g_rawActive) {
    if (InForeground(g_in)) ::tcsetattr(g_in, when, &g_saved);
    g_rawActive = 0;
  }
}

// A reader whose job is in the background waits for the foreground before it touches the
// terminal, stopped as any job that wants its terminal is (SIGTTOU); an ending signal meanwhile
// is noted and the wait ends (kill %1 sends SIGTERM, then SIGCONT). Where the stop does not hold
// (SIGTTOU ignored, an orphaned job) it looks again every tenth of a second.
void AwaitForeground() {
  if (!g_session.inTty && !g_session.outTty) return;
  const int terminal = g_session.inTty ? g_in : g_out;
  while (!InForeground(terminal) && !NoteEndingSignal()) {
    ::raise(SIGTTOU);
    if (InForeground(terminal) || NoteEndingSignal()) break;
    const timespec tenth{0, 100 * 1000 * 1000};
    ::nanosleep(&tenth, nullptr);  // an ending signal cuts it short
  }
}

void QuerySize() {
  int width = kColumns, height = kRows;
  if (g_session.outTty) {
    winsize size{};
    if (::ioctl(g_out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      width = size.ws_col;
      height = size.ws_row;
    }
  }
  g_session.width = width;
  g_session.height = height;
  g_session.tooSmall = width < kColumns || height < kRows;
  g_session.options.top = g_session.tooSmall ? 0 : (height - kRows) / 2;
  g_session.options.left = g_session.tooSmall ? 0 : (width - kColumns) / 2;
  // Erasing to the end of a row is safe only where the screen's right edge is the terminal's.
  g_session.options.eraseToRowEnd = width == kColumns && g_session.profile.erasesInBackground;
}

// Keys read while the screen cannot be seen are dropped: none may act unseen. The scan code of
// an extended key whose 0 was already read stays.
void DropKeys() {
  const bool keepScan = g_session.scanCodeNext && !Empty(g_session.keys);
  const std::uint8_t scan = keepScan ? Pop(g_session.keys) : 0;
  g_session.keys = KeyBuffer{};
  if (keepScan) Push(g_session.keys, scan);
  g_session.later = KeyBuffer{};
}

// Keys [from, to) go into the buffer while it has room; an extended key (0 and its scan code)
// goes whole or not at all. While the size notice shows every key is dropped, but Ctrl-C (as a
// byte, where input is no terminal that makes it a signal) leaves, as the notice says.
void Store(KeyBuffer& buffer, const std::vector<std::uint8_t>& keys, std::size_t from,
           std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const bool extended = keys[i] == 0 && i + 1 < to;
    if (g_session.tooSmall) {
      if (!extended && keys[i] == kCtrlC && g_session.endingSignal == 0) {
        g_session.endingSignal = SIGINT;  // ends the program as Ctrl-C as a signal would
      }
    } else if (Room(buffer) >= (extended ? 2u : 1u)) {
      Push(buffer, keys[i]);
      if (extended) Push(buffer, keys[i + 1]);
    }
    if (extended) ++i;
  }
}

// The keys of one read: those due now into the keyboard buffer, those that came after an ESC
// (and all after them, while any wait) held until the program waits again. `afterEscape`: the
// keys came of bytes held after an ESC already given out, so none is due yet.
void Deliver(const std::vector<std::uint8_t>& keys, bool afterEscape = false) {
  const std::size_t due = Empty(g_session.later) && !afterEscape ? KeysDueNow(keys) : 0;
  Store(g_session.keys, keys, 0, due);
  Store(g_session.later, keys, due, keys.size());
}

// The program waits for a key with none due: the keys that came after an ESC are due now.
void ReleaseLater() {
  std::vector<std::uint8_t> later;
  while (!Empty(g_session.later)) later.push_back(Pop(g_session.later));
  Deliver(later);
}

// Nothing is drawn once an ending signal has come: the program is on its way out.
void Draw(const ScreenModel& model, Writing how = Writing::kFrame) {
  if (g_session.endingSignal != 0) return;
  if (g_session.tooSmall) {
    if (!g_session.noticeShown) {
      WriteAll(render::SizeNotice(g_session.width, g_session.height), how);
      g_session.noticeShown = true;
      g_session.front.Invalidate();
    }
    return;
  }
  const std::string frame = render::Frame(model, g_session.front, g_session.options);
  if (!frame.empty()) WriteAll(frame, how);
}

void Redraw() {
  QuerySize();
  g_session.front.Invalidate();
  g_session.noticeShown = false;
  if (g_session.tooSmall) DropKeys();
  Draw(Model());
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

// Ctrl-Z: the terminal given back, the process stopped; on resume raw mode again and a full
// redraw.
void Suspend() {
  Leave(TCSADRAIN);
  SetDisposition(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);  // stops here until continued
  SetDisposition(SIGTSTP, RecordSignal);
  g_seen[SIGCONT] = 0;
  AwaitForeground();     // bg continues it without the terminal
  if (Ending()) return;  // kill %1 on the stopped job
  Enter();
  Redraw();
}

// Continued after a stop that was not ours: whatever the shell did to the terminal is undone.
void Resume() {
  g_rawActive = 0;
  g_screenActive = 0;
  AwaitForeground();
  if (Ending()) return;
  Enter();
  Redraw();
}

void DrainWakePipe() {
  char buffer[64];
  while (::read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

void HandleSignals() {
  if (!g_anySeen) return;
  g_anySeen = 0;
  DrainWakePipe();
  if (NoteEndingSignal()) return;  // no stop, no redraw: the program is ending
  if (g_seen[SIGTSTP]) {
    g_seen[SIGTSTP] = 0;
    Suspend();
  }
  if (g_seen[SIGCONT]) {
    g_seen[SIGCONT] = 0;
    Resume();
  }
  if (g_seen[SIGWINCH]) {
    g_seen[SIGWINCH] = 0;
    Redraw();
  }
}

// Why no key will come, if the program is to end. An ending signal ends it by that signal.
// Output that can no longer be written ends it too: a closed pipe or a hung-up terminal means
// the reader has gone, which ends it as the end of input does, with status 0; any other failure
// (a full disk) is an error, reported as one.
KeyRead EndingRead() {
  if (g_session.endingSignal != 0) {
    return {0, InputEnd::kSignal, 128 + g_session.endingSignal};
  }
  if (!g_session.outputGone) return {};
  if (g_session.outputError == EPIPE || g_session.outputError == EIO) {
    return {0, InputEnd::kTerminalGone, 0};
  }
  if (!g_session.outputErrorShown) {
    std::fprintf(stderr, "cannot write the screen: %s\n", std::strerror(g_session.outputError));
    g_session.outputErrorShown = true;
  }
  return {0, InputEnd::kTerminalGone, 1};
}

void EndOfInput() {
  std::vector<std::uint8_t> keys;
  const bool afterEscape = HeldAfterEscape(g_session.decoder);
  ExpireKeys(g_session.decoder, keys);  // a last lone ESC is still the Escape key
  Deliver(keys, afterEscape);
  g_session.inputEnded = true;
}

// Reads what standard input holds (the caller saw it ready) and decodes it.
void ReadInput() {
  char buffer[4096];
  const ssize_t n = ::read(g_in, buffer, sizeof buffer);
  if (n > 0) {
    g_session.lastByte = Clock::now();
    // One vector for every read: endless input allocates nothing as it goes.
    static std::vector<std::uint8_t> keys;
    keys.clear();
    const bool afterEscape = HeldAfterEscape(g_session.decoder);
    FeedKeys(g_session.decoder, std::string_view(buffer, static_cast<std::size_t>(n)), keys);
    Deliver(keys, afterEscape);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    EndOfInput();  // closed, or a hung-up terminal (EIO): never wait on it again
  }
}

void ExpireHeld() {
  std::vector<std::uint8_t> keys;
  const bool afterEscape = HeldAfterEscape(g_session.decoder);
  ExpireKeys(g_session.decoder, keys);
  Deliver(keys, afterEscape);
}

// How long a held ESC still waits for the rest of a sequence, in whole milliseconds rounded
// up; 0 when its wait is over.
int EscapeWaitLeft() {
  const auto left = g_session.lastByte + kEscapeWait - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// ---- The backend ----

void Present(const ScreenModel& model) {
  HandleSignals();
  Draw(model);
}

void PaceSequence(const ScreenModel& model) {
  if (!g_session.outTty) return;
  HandleSignals();
  if (g_session.tooSmall || Ending()) return;  // the rest of the Screen is drawn unpaced
  if (!PaceOneSequence(g_session.paceClock, Clock::now())) return;
  // Drawing has run a frame ahead of the clock: show what is drawn so far, then wait for the
  // clock. Keys typed meanwhile stay in the terminal's buffer; signals are seen at once.
  Draw(model);
  while (!Ending()) {
    const auto left = g_session.paceClock - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pollfd fd{g_wake[0], POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    if (::poll(&fd, 1, ms) > 0) HandleSignals();
  }
}

// Reads input once if it is ready now.
void ReadIfReady() {
  pollfd fd{g_in, POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0) return;
  if (fd.revents & POLLNVAL) {
    EndOfInput();
  } else {
    ReadInput();
  }
}

// Waits at most `ms` for input or a signal and takes whichever came. False when neither did.
bool AwaitInput(int ms) {
  pollfd fds[2] = {{g_in, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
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

// One read at most, then a held sequence gets the rest of its wait, so that the answer is right
// either way; bytes that keep coming inside a sequence get no longer than one wait in all.
bool KeyWaiting() {
  HandleSignals();
  if (Ending()) return false;  // the next read says why no key will come
  if (!Empty(g_session.keys)) return true;
  if (g_session.inputEnded) return false;
  ReadIfReady();
  const Clock::time_point giveUp = Clock::now() + kEscapeWait;
  while (Empty(g_session.keys) && KeysPending(g_session.decoder) && !g_session.inputEnded &&
         Clock::now() < giveUp) {
    const int left = EscapeWaitLeft();
    if (left == 0 || !AwaitInput(left)) ExpireHeld();
  }
  return !Empty(g_session.keys);
}

KeyRead ReadKey() {
  for (;;) {
    HandleSignals();
    if (Ending()) return EndingRead();
    if (!Empty(g_session.keys)) {
      const std::uint8_t key = Pop(g_session.keys);
      g_session.scanCodeNext = key == 0 && !g_session.scanCodeNext;
      return {key};
    }
    if (!Empty(g_session.later)) {
      ReleaseLater();
      continue;
    }
    if (g_session.inputEnded) return {0, InputEnd::kEndOfInput, 0};
    int timeout = -1;
    if (KeysPending(g_session.decoder)) {
      timeout = EscapeWaitLeft();
      if (timeout == 0) {
        ExpireHeld();
        continue;
      }
    }
    if (!AwaitInput(timeout)) ExpireHeld();
  }
}

void Beep() {
  if (g_session.outTty) WriteAll("\a");
}

// A terminal that grew when asked gets its old size back, unless its size has changed since
// (the reader resized the window themselves).
void GiveSizeBack() {
  if (g_giveBackLength == 0 || !InForeground(g_out)) return;
  winsize size{};
  const bool asked = ::ioctl(g_out, TIOCGWINSZ, &size) == 0 &&
                     Size{size.ws_col, size.ws_row} == g_session.askedFor;
  if (asked) {
    WriteAll(std::string_view(g_giveBackBytes, static_cast<std::size_t>(g_giveBackLength)),
             Writing::kTeardown);
  }
  g_giveBackLength = 0;
}

// Output that is no terminal gets the screen as it was left, for whoever reads it later; a
// terminal's alternate screen is about to go.
void Shutdown() {
  if (!g_session.outTty) Draw(Model(), Writing::kTeardown);
  Leave(TCSANOW);
  GiveSizeBack();
}

[[noreturn]] void Exit(int status) {
  if (g_session.endingSignal != 0) {
    const int signal = g_session.endingSignal;
    SetDisposition(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
  }
  std::exit(status);
}

void RestoreAtExit() {
  Leave(TCSANOW);
  GiveSizeBack();
}

// How long a terminal asked to grow has to do so before the size notice shows.
constexpr auto kGrowWait = std::chrono::milliseconds(500);

// At 80x24, or a row or a few columns short, a terminal that grows its window on request is asked
// for the room, and given a moment to take it: its resize comes as SIGWINCH. An ending signal
// meanwhile is left for the first frame to act on.
void AskForRoom() {
  if (!g_session.outTty || !g_session.profile.growsOnRequest) return;
  const Size now{g_session.width, g_session.height};
  const std::optional<Size> wanted = SizeToAskFor(now);
  if (!wanted) return;
  const std::string giveBack = ResizeRequest(now);
  if (giveBack.size() > sizeof g_giveBackBytes || !WriteAll(ResizeRequest(*wanted))) return;
  g_session.askedFor = *wanted;
  std::memcpy(g_giveBackBytes, giveBack.data(), giveBack.size());
  g_giveBackLength = static_cast<sig_atomic_t>(giveBack.size());
  const Clock::time_point deadline = Clock::now() + kGrowWait;
  while (g_session.tooSmall && Clock::now() < deadline) {
    pollfd fd{g_wake[0], POLLIN, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    DrainWakePipe();  // the signals stay recorded for HandleSignals
    if (g_seen[SIGWINCH]) QuerySize();
    bool ending = false;
    for (int signal : kEndingSignals) ending = ending || g_seen[signal];
    if (ending) break;
  }
}

constexpr Backend kTerminal{Present, PaceSequence, KeyWaiting, ReadKey, Beep, Shutdown, Exit};

// The Linux console has no alternate screen, and GNU screen ignores it unless told otherwise:
// there the screen is cleared on the way out.
void PrepareRestoreBytes() {
  std::string bytes;
  if (g_session.profile.sevenBit) bytes += g_session.profile.exitLineDrawing;
  if (g_session.profile.clearOnExit) bytes += kClearScreen;
  bytes += kLeaveScreen;
  std::memcpy(g_restoreBytes, bytes.data(), bytes.size());
  g_restoreLength = bytes.size();
}

void InstallHandlers() {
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

// A terminal that cannot move its cursor cannot show the screen: one line says so, and the
// terminal is left as it was. TERM is shown with anything but printable ASCII replaced, so that
// it cannot send the terminal a sequence of its own.
[[noreturn]] void RefuseTerminal() {
  std::string term;
  for (const char* c = std::getenv("TERM"); c != nullptr && *c != '\0' && term.size() < 64; ++c) {
    term += (*c >= 0x20 && *c < 0x7F) ? *c : '?';
  }
  std::fprintf(stderr,
               "quillwire: this terminal (TERM=%s) cannot move its cursor; run it in one that can, "
               "such as xterm, tmux or the Linux console\n",
               term.c_str());
  std::exit(1);
}

void UseProfile() {
  g_session.options.colours = g_session.profile.colours;
  g_session.options.eraseCells = g_session.profile.erasesInBackground;
  g_session.options.sevenBit = g_session.profile.sevenBit;
  g_session.options.lineDrawing = g_session.profile.lineDrawing;
  g_session.options.enterLineDrawing = g_session.profile.enterLineDrawing;
  g_session.options.exitLineDrawing = g_session.profile.exitLineDrawing;
  g_session.options.enableLineDrawing = g_session.profile.enableLineDrawing;
  // A locale of one byte a character: the terminal sends and shows that set, not UTF-8.
  const std::optional<console::EightBitCharset>& charset = console::LocaleCharset();
  if (g_session.profile.sevenBit && charset.has_value()) {
    g_session.options.charset = &*charset;
    g_session.decoder.charset = &*charset;
  }
}

termios RawMode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays: Ctrl-C and Ctrl-Z act as everywhere else. IEXTEN goes, so that Ctrl-V and
  // Ctrl-O reach the program as keys on every system.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

// Descriptors 0 to 2 closed by whoever started us are opened on /dev/null before anything else
// is opened, so that no file of ours (the wake pipe, a save) becomes standard input or output:
// a closed standard input then reads as the end of input, a closed output takes the frames.
void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void Start() {
  if (g_session.started) return;
  g_session.started = true;
  OpenClosedStandardDescriptors();
  g_session.outTty = ::isatty(g_out) == 1;
  g_session.inTty = ::isatty(g_in) == 1 && ::tcgetattr(g_in, &g_saved) == 0;
  if (g_session.inTty) g_session.raw = RawMode(g_saved);
  g_session.profile = ProfileFromEnvironment();
  if (g_session.outTty && !g_session.profile.usable) RefuseTerminal();
  UseProfile();
  PrepareRestoreBytes();
  if (::pipe(g_wake) == 0) {
    for (int fd : g_wake) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  InstallHandlers();
  std::atexit(RestoreAtExit);
  AwaitForeground();  // started in the background (&)
  if (!Ending()) Enter();
  QuerySize();
  AskForRoom();
  UseBackend(kTerminal);
}

}  // namespace terminal
