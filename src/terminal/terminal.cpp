// The terminal backend: frames of the model sized and centred for the terminal, the title's
// pacing, the key waits, and the signals acted on between calls. Its other jobs are in files of
// their own: start-up and teardown (session.cpp), signals (signals.cpp), the writer (output.cpp),
// reading and decoding input (input.cpp), key delivery (key_delivery.cpp), the renderer, the
// profile and terminfo.
#include "terminal/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
#include "terminal/input.h"
#include "terminal/key_delivery.h"
#include "terminal/output.h"
#include "terminal/renderer.h"
#include "terminal/session.h"
#include "terminal/signals.h"
#include "terminal/size_request.h"

namespace terminal {

using console::InputEnd;
using console::kColumns;
using console::KeyRead;
using console::kRows;
using console::Model;
using console::ScreenModel;

namespace {

using Clock = std::chrono::steady_clock;

// What the backend knows of the terminal's screen and keys between calls.
struct TerminalSession {
  int width = kColumns;
  int height = kRows;
  bool tooSmall = false;
  bool noticeShown = false;
  render::FrontBuffer front;
  render::Options options;
  Keyboard keyboard;
  Clock::time_point paceClock{};
  bool outputErrorShown = false;
};

// The one terminal this process drives.
TerminalSession g_session;

// The program is to end: an ending signal came, or output is gone. Nothing more is drawn, the
// title is no longer paced, and the next read says why no key will come.
bool Ending() {
  return EndingSignal() != 0 || OutputGone();
}

void QuerySize() {
  int width = kColumns, height = kRows;
  if (OutputIsTerminal()) {
    winsize size{};
    if (::ioctl(kOutputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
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
  g_session.options.eraseToRowEnd = width == kColumns && Profile().erasesInBackground;
}

// Nothing is drawn once an ending signal has come: the program is on its way out.
void Draw(const ScreenModel& model, Writing how = Writing::kFrame) {
  if (EndingSignal() != 0) return;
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
  if (g_session.tooSmall) DropUnseen(g_session.keyboard);
  Draw(Model());
}

// Why no key will come, once the program is to end. An ending signal ends it by that signal.
// Output that can no longer be written ends it too: a closed pipe or a hung-up terminal means
// the reader has gone, which ends it as the end of input does, with status 0; any other failure
// (a full disk) is an error, reported as one.
KeyRead EndingRead() {
  if (EndingSignal() != 0) return {0, InputEnd::kSignal, 128 + EndingSignal()};
  if (OutputError() == EPIPE || OutputError() == EIO) return {0, InputEnd::kTerminalGone, 0};
  if (!g_session.outputErrorShown) {
    std::fprintf(stderr, "cannot write the screen: %s\n", std::strerror(OutputError()));
    g_session.outputErrorShown = true;
  }
  return {0, InputEnd::kTerminalGone, 1};
}

// ---- The backend ----

void Present(const ScreenModel& model) {
  HandleSignals();
  Draw(model);
}

void PaceSequence(const ScreenModel& model) {
  if (!OutputIsTerminal()) return;
  HandleSignals();
  if (g_session.tooSmall || Ending()) return;  // the rest of the Screen is drawn unpaced
  if (!console::PaceOneSequence(g_session.paceClock, Clock::now())) return;
  // Drawing has run a frame ahead of the clock: show what is drawn so far, then wait for the
  // clock. Keys typed meanwhile stay in the terminal's buffer; signals are seen at once.
  Draw(model);
  while (!Ending()) {
    const auto left = g_session.paceClock - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pollfd fd{WakeFd(), POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    if (::poll(&fd, 1, ms) > 0) HandleSignals();
  }
}

// One read at most, then a held sequence gets the rest of its wait, so that the answer is right
// either way; bytes that keep coming inside a sequence get no longer than one wait in all.
bool KeyWaiting() {
  HandleSignals();
  if (Ending()) return false;  // the next read says why no key will come
  const console::KeyBuffer& keys = g_session.keyboard.keys;
  if (!console::Empty(keys)) return true;
  if (InputEnded()) return false;
  ReadIfReady();
  const Clock::time_point giveUp = Clock::now() + console::kEscapeWait;
  while (console::Empty(keys) && InputPending() && !InputEnded() && Clock::now() < giveUp) {
    const int left = EscapeWaitLeft();
    if (left == 0 || !AwaitInput(left)) ExpireHeld();
  }
  return !console::Empty(keys);
}

KeyRead ReadKey() {
  Keyboard& keyboard = g_session.keyboard;
  for (;;) {
    HandleSignals();
    if (Ending()) return EndingRead();
    if (!console::Empty(keyboard.keys)) return {console::TakeKey(keyboard.keys)};
    if (!console::Empty(keyboard.later)) {
      if (ReleaseLater(keyboard, g_session.tooSmall)) NoteEnding(SIGINT);
      continue;
    }
    if (InputEnded()) return {0, InputEnd::kEndOfInput, 0};
    int timeout = -1;
    if (InputPending()) {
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
  if (OutputIsTerminal()) WriteAll("\a");
}

// How long a terminal asked to grow has to do so before the size notice shows.
constexpr auto kGrowWait = std::chrono::milliseconds(500);

// At 80x24, or a row or a few columns short, a terminal that grows its window on request is asked
// for the room, and given a moment to take it: its resize comes as SIGWINCH. Other signals
// meanwhile are left for the first frame to act on; an ending one ends the wait.
void AskForRoom() {
  if (!OutputIsTerminal() || !Profile().growsOnRequest || !InForeground(kOutputFd)) return;
  const Size now{g_session.width, g_session.height};
  const std::optional<Size> wanted = SizeToAskFor(now);
  if (!wanted) return;
  const std::string giveBack = ResizeRequest(now);
  if (!WriteAll(ResizeRequest(*wanted)) || !KeepSizeToGiveBack(giveBack, *wanted)) return;
  const Clock::time_point deadline = Clock::now() + kGrowWait;
  while (g_session.tooSmall && Clock::now() < deadline) {
    pollfd fd{WakeFd(), POLLIN, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    DrainWakePipe();
    if (TakeSignal(SIGWINCH)) QuerySize();
    if (NoteEndingSignal() != 0) break;
  }
}

constexpr console::Backend kTerminal{Present, PaceSequence, KeyWaiting, ReadKey,
                                     Beep,    Shutdown,     Exit};

}  // namespace

void StartBackend() {
  const TerminalProfile& profile = Profile();
  g_session.options.colours = profile.colours;
  g_session.options.eraseCells = profile.erasesInBackground;
  g_session.options.sevenBit = profile.sevenBit;
  g_session.options.repeatCharacter = profile.repeatsCharacter;
  g_session.options.lineDrawing = profile.lineDrawing;
  g_session.options.enterLineDrawing = profile.enterLineDrawing;
  g_session.options.exitLineDrawing = profile.exitLineDrawing;
  g_session.options.enableLineDrawing = profile.enableLineDrawing;
  // A locale of one byte a character: the terminal sends and shows that set, not UTF-8.
  const std::optional<console::EightBitCharset>& charset = console::LocaleCharset();
  if (profile.sevenBit && charset.has_value()) {
    g_session.options.charset = &*charset;
    UseInputCharset(&*charset);
  }
  QuerySize();
  AskForRoom();
  console::UseBackend(kTerminal);
}

// The keys of one read into the keyboard. While the size notice shows they are dropped, and
// Ctrl-C among them (as a byte, where input is no terminal that makes it a signal) ends the
// program as the signal would.
void Deliver(std::span<const std::uint8_t> keys, bool afterEscape) {
  if (DeliverKeys(g_session.keyboard, keys, g_session.tooSmall, afterEscape)) NoteEnding(SIGINT);
}

// Stops, continues and resizes are acted on here, between calls; an ending signal is only
// noted (no stop, no redraw: the program is ending).
void HandleSignals() {
  if (!TakeAnySignal() || NoteEndingSignal() != 0) return;
  if (TakeSignal(SIGTSTP)) {
    // Ctrl-Z: the terminal given back, the process stopped; on resume raw mode again and a full
    // redraw.
    Leave(TCSADRAIN);
    StopProcess();
    AwaitForeground();     // bg continues it without the terminal
    if (Ending()) return;  // kill %1 on the stopped job
    Enter();
    Redraw();
  }
  if (TakeSignal(SIGCONT)) {
    // Continued after a stop that was not ours: whatever the shell did to the terminal is undone.
    ForgetModes();
    AwaitForeground();
    if (Ending()) return;
    Enter();
    Redraw();
  }
  if (TakeSignal(SIGWINCH)) Redraw();
}

void DrawLastFrame() {
  Draw(Model(), Writing::kTeardown);
}

}  // namespace terminal
