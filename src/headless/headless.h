// A console with no terminal: keys come from a script, the screen stays in the model, and every
// byte written to standard output is kept, so tests can look at all three.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace console::headless {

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

// What ExitProgram does under the headless backend. The default prints a note and aborts: a
// scenario runner installs its own to end the scenario rather than the test process.
using ExitHandler = void (*)(int status);
void SetExitHandler(ExitHandler handler);
// Called just before a key is read with nothing waiting; scenario runners take snapshots here.
using WaitHook = void (*)(const ScreenModel& model);
void SetWaitHook(WaitHook hook);

// The screen as 25 lines of UTF-8 text, each 80 characters, glyphs as their Unicode characters.
std::string DumpText(const ScreenModel& model);
// The colour layer: 25 lines of 80 pairs of hex digits (background+blink nibble, foreground).
std::string DumpColours(const ScreenModel& model);

}  // namespace console::headless
