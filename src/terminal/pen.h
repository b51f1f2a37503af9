// The terminal's pen: the SGR sequence that makes it draw in a PC colour byte (foreground,
// background, blink), in its colour mode, with as few parameters as it takes.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_profile.h"

namespace terminal::render {

// Appends the sequence that changes the pen from `pen` (a colour byte, or -1 when the terminal's
// pen is unknown) to `colour`, and sets `pen`; nothing when they are the same.
void SetPen(std::string& out, int& pen, std::uint8_t colour, ColourMode colours);

}  // namespace terminal::render
