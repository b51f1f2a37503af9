// Start-up and teardown of the terminal backend.
#include "terminal/session.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace terminal {

namespace {

// The alternate screen, no autowrap (the last column and row are written without scrolling),
// a visible cursor.
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?7l\x1b[?25h";
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// The Linux virtual console has no alternate screen: it is cleared instead.
constexpr std::string_view kClearScreen = "\x1b[0m\x1b[H\x1b[2J";

// ---- What the fatal signals' handler may touch ----

termios g_saved{};
char g_restoreBytes[128];
std::size_t g_restoreLength = 0;
volatile sig_atomic_t g_rawActive = 0;     // raw mode is set on standard input
volatile sig_atomic_t g_screenActive = 0;  // the alternate screen is shown on standard output
char g_giveBackBytes[32];  // the request for the terminal's old size, once it was asked to grow
volatile sig_atomic_t g_giveBackLength = 0;

// ---- The main flow's own ----

Size g_askedFor{};  // the size the terminal was asked to grow to; 0x0 when it was not
bool g_started = false;
bool g_inTty = false;
bool g_outTty = false;
termios g_raw{};
TerminalProfile g_profile;

void WriteFromHandler(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(kOutputFd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// A terminal that grew when asked gets its old size back, unless its size has changed since
// (the reader resized the window themselves). Only the foreground job may ask.
void GiveSizeBack() {
  if (g_giveBackLength == 0) return;
  winsize size{};
  const bool asked = InForeground(kOutputFd) && ::ioctl(kOutputFd, TIOCGWINSZ, &size) == 0 &&
                     Size{size.ws_col, size.ws_row} == g_askedFor;
  if (asked) {
    WriteAll(std::string_view(g_giveBackBytes, static_cast<std::size_t>(g_giveBackLength)),
             Writing::kTeardown);
  }
  g_giveBackLength = 0;
}

void RestoreAtExit() {
  Leave(TCSANOW);
  GiveSizeBack();
}

// The Linux console has no alternate screen, and GNU screen ignores it unless told otherwise:
// there the screen is cleared on the way out.
void PrepareRestoreBytes() {
  std::string bytes;
  if (g_profile.sevenBit) bytes += g_profile.exitLineDrawing;
  if (g_profile.clearOnExit) bytes += kClearScreen;
  bytes += kLeaveScreen;
  std::memcpy(g_restoreBytes, bytes.data(), bytes.size());
  g_restoreLength = bytes.size();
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

}  // namespace

// Whether this process's group is the terminal's foreground job: only then are the terminal's
// modes and screen ours to change. From the background, tcsetattr would stop the process with
// SIGTTOU (and again on every continue), and the bytes would land on another program's screen.
// A descriptor that is no controlling terminal answers with an error: nothing to fear there.
// Safe in a signal handler.
bool InForeground(int fd) {
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();
}

bool InputIsTerminal() {
  return g_inTty;
}
bool OutputIsTerminal() {
  return g_outTty;
}
const TerminalProfile& Profile() {
  return g_profile;
}

void Enter() {
  if (g_inTty && !g_rawActive) {
    ::tcsetattr(kInputFd, TCSADRAIN, &g_raw);
    g_rawActive = 1;
  }
  if (g_outTty && !g_screenActive) {
    g_screenActive = 1;
    WriteAll(kEnterScreen);
  }
}

void Leave(int when) {
  if (g_screenActive) {
    g_screenActive = 0;
    if (InForeground(kOutputFd)) {
      WriteAll(std::string_view(g_restoreBytes, g_restoreLength),
               when == TCSANOW ? Writing::kTeardown : Writing::kFrame);
    }
  }
  if (g_rawActive) {
    if (InForeground(kInputFd)) ::tcsetattr(kInputFd, when, &g_saved);
    g_rawActive = 0;
  }
}

void AwaitForeground() {
  if (!g_inTty && !g_outTty) return;
  const int terminal = g_inTty ? kInputFd : kOutputFd;
  while (!InForeground(terminal) && NoteEndingSignal() == 0) {
    ::raise(SIGTTOU);
    if (InForeground(terminal) || NoteEndingSignal() != 0) break;
    const timespec tenth{0, 100 * 1000 * 1000};
    ::nanosleep(&tenth, nullptr);  // an ending signal cuts it short
  }
}

void ForgetModes() {
  g_rawActive = 0;
  g_screenActive = 0;
}

void RestoreFromHandler() {
  if (g_screenActive && InForeground(kOutputFd)) WriteFromHandler(g_restoreBytes, g_restoreLength);
  if (InForeground(kOutputFd)) {
    WriteFromHandler(g_giveBackBytes, static_cast<std::size_t>(g_giveBackLength));
  }
  g_giveBackLength = 0;
  if (g_rawActive && InForeground(kInputFd)) ::tcsetattr(kInputFd, TCSANOW, &g_saved);
  g_screenActive = 0;
  g_rawActive = 0;
}

// Output that is no terminal gets the screen as it was left; a terminal's alternate screen is
// about to go.
void Shutdown() {
  if (!g_outTty) DrawLastFrame();
  Leave(TCSANOW);
  GiveSizeBack();
}

bool KeepSizeToGiveBack(std::string_view giveBack, Size askedFor) {
  if (giveBack.size() > sizeof g_giveBackBytes) return false;
  std::memcpy(g_giveBackBytes, giveBack.data(), giveBack.size());
  g_askedFor = askedFor;
  g_giveBackLength = static_cast<sig_atomic_t>(giveBack.size());
  return true;
}

// An ending signal ends the program as it would have, once the terminal is given back.
void Exit(int status) {
  EndByNotedSignal();
  std::exit(status);
}

void Start() {
  if (g_started) return;
  g_started = true;
  OpenClosedStandardDescriptors();
  g_outTty = ::isatty(kOutputFd) == 1;
  g_inTty = ::isatty(kInputFd) == 1 && ::tcgetattr(kInputFd, &g_saved) == 0;
  if (g_inTty) g_raw = RawMode(g_saved);
  g_profile = ProfileFromEnvironment();
  if (g_outTty && !g_profile.usable) RefuseTerminal();
  PrepareRestoreBytes();
  InstallHandlers();
  std::atexit(RestoreAtExit);
  AwaitForeground();  // started in the background (&)
  if (EndingSignal() == 0) Enter();
  StartBackend();
}

}  // namespace terminal
