// A console with no terminal: keys come from a script, the screen stays in the model, and every
// byte written to standard output is kept, so tests can look at all three.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace headless {

// The key script is a list of batches. The keys of one batch arrive together, as if typed ahead;
// the next batch arrives only when the program waits for a key with nothing left waiting (a
// "key wait"). After the last batch, input has ended.
//
// Resets the model, the output log and the script, and routes the console here. Each key of
// `keys` is a batch of its own; an extended key (0 and its scan code) is one batch.
void Start(std::string_view keys = {});
// Each key its own batch, as Start does.
void PushKeys(std::string_view keys);
// One batch holding all these bytes.
void PushBatch(std::string_view bytes);
// Bytes waiting already, before the next key wait, as if typed while a Screen was drawn.
void TypeAhead(std::string_view bytes);
// Key bytes not yet read, in every batch.
std::size_t KeysLeft();
// True once a read found the script finished.
bool InputEnded();
// Every byte written by WriteScreen and WriteText since Start, the added line feeds included.
const std::string& Output();
// How many times a key was awaited (ReadKey found nothing waiting and had to block) so far.
int KeyWaits();
int Bells();

// How a run of the program (Run) came to its end.
struct RunEnd {
  bool exited = false;    // it ended through ExitProgram (Q, I, or ReadKey at the end of input)
  int status = 0;         // ExitProgram's status
  bool returned = false;  // the program returned on its own
};

// Runs program(context) on the headless console until it returns or ends through ExitProgram,
// and says which. ExitProgram, which never returns, ends the run here instead of the process:
// the program runs on a stack of its own, and the headless backend's exit leaves that stack for
// the caller's, where Run returns; the program's frames are dropped, never resumed. Nothing is
// left owned by them: ExitProgram has already abandoned the files and freed the region buffers,
// and the stack itself is freed, so that anything else still held there would show as a leak.
// Outside Run, ExitProgram on this backend prints a note and aborts.
RunEnd Run(void (*program)(void* context), void* context);
// Called just before a key is read with nothing waiting; scenario runners take snapshots here.
using WaitHook = void (*)(const console::ScreenModel& model);
void SetWaitHook(WaitHook hook);

// The screen as 25 lines of UTF-8 text, each 80 characters, glyphs as their Unicode characters.
std::string DumpText(const console::ScreenModel& model);
// The colour layer: 25 lines of 80 pairs of hex digits (background+blink nibble, foreground).
std::string DumpColours(const console::ScreenModel& model);

}  // namespace headless
