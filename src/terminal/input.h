// Standard input for the terminal backend: read when it is ready, decoded into PC keys, and
// handed to the keyboard; a held ESC waits its time, and the end of input is kept.
#pragma once

#include <cstdint>
#include <span>

#include "console/locale_charset.h"

namespace terminal {

// The character set a terminal of one byte a character sends (nullptr: UTF-8). At start-up.
void UseInputCharset(const console::EightBitCharset* charset);

// True once input has ended for good (closed, or a hung-up terminal): it is never read again.
bool InputEnded();
// True while the decoder holds bytes that more input could complete (an ESC, a sequence begun).
bool InputPending();
// How long a held ESC still waits for the rest of a sequence, in whole milliseconds rounded
// up; 0 when its wait is over.
int EscapeWaitLeft();
// The wait ran out: what the decoder holds becomes keys (a lone ESC the Escape key) or goes.
void ExpireHeld();
// Reads input once if it is ready now.
void ReadIfReady();
// Waits at most `ms` (-1: as long as it takes) for input or a signal and takes whichever came.
// False when neither did.
bool AwaitInput(int ms);

// ---- The backend's side, in terminal.cpp ----

// The keys of one read into the keyboard; `afterEscape`: they follow an ESC held from before.
void Deliver(std::span<const std::uint8_t> keys, bool afterEscape);
// Acts on the signals that came: stops, continues, resizes; an ending one is noted.
void HandleSignals();

}  // namespace terminal
