// What the console needs of a display and a keyboard. The terminal, web and headless backends
// each fill one of these.
//
// Backends report, the console decides: a backend's read gives a key or the reason input has
// ended, and its writes note a failure instead of ending anything. Only console::ReadKey ends the
// program for those reasons, through ExitProgram, which is never called from inside a backend's
// own input or output: shutdown and exit are the last calls a backend gets.
#pragma once

#include <cstdint>

#include "console/screen_model.h"

namespace console {

// Why a backend's read gave no key.
enum class InputEnd : std::uint8_t {
  kNone,          // a key was read
  kEndOfInput,    // nothing will come again: end of file, a closed or hung-up keyboard
  kSignal,        // an ending signal came (Ctrl-C, a hang-up, kill)
  kTerminalGone,  // the screen can no longer be written
};

// What a backend's read gives: a key byte, or why there is none and the exit status that ending
// asks for.
struct KeyRead {
  std::uint8_t key = 0;
  InputEnd end = InputEnd::kNone;
  int status = 0;
};

struct Backend {
  // Show the model now: the program is about to wait for a key, so the screen is complete, or
  // it shows a message before long work (ShowScreen). One frame each time; nothing is shown in
  // between.
  void (*present)(const ScreenModel& model);
  // Called after each escape sequence of an animated Screen (WriteAnimatedScreen); a real
  // terminal paces the drawing here and shows it as it goes.
  void (*paceSequence)(const ScreenModel& model);
  // True while a key byte can be read without waiting.
  bool (*keyWaiting)();
  // The next PC key byte, waiting as long as needed, or why none will come.
  KeyRead (*readKey)();
  void (*beep)();
  // Give the display back before the program ends.
  void (*shutdown)();
  // End the program (the headless backend ends its run instead). Never returns.
  void (*exit)(int status);
};

// Routes the console through this backend from now on.
void UseBackend(const Backend& backend);

// The console's one screen model.
ScreenModel& Model();

}  // namespace console
