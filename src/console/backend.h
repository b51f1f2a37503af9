// What the console needs of a display and a keyboard. The terminal backend and the headless
// backend of the tests each fill one of these.
#pragma once

#include "console/screen_model.h"

namespace console {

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
  // The next PC key byte (0-255), waiting as long as needed; -1 once input has ended.
  int (*readKey)();
  void (*beep)();
  // Give the display back before the program ends.
  void (*shutdown)();
  // End the program (the headless backend ends the scenario instead). Never returns.
  void (*exit)(int status);
};

// Routes the console through this backend from now on.
void UseBackend(const Backend& backend);

// The console's one screen model.
ScreenModel& Model();

}  // namespace console
