// Code page 437 for terminals that take only 7-bit bytes (a locale that is not UTF-8): each
// glyph's nearest ASCII character, and for the frame lines the VT100 line-drawing character
// (DEC special graphics) that draws them where the terminal has line drawing.
#pragma once

#include <cstdint>
#include <string_view>

namespace terminal {

// The nearest ASCII character of a code page 437 glyph: itself for printable ASCII, a letter
// without its accent, "+", "-" and "|" for frame lines, "#", ":" and "." for blocks and shades.
char AsciiForm(std::uint8_t glyph);

// The VT100 line-drawing character of a frame line (single and double lines alike: "q" for a
// horizontal line, "x" for a vertical one, "l" "k" "m" "j" for corners, "t" "u" "v" "w" "n" for
// tees and crosses); 0 for every other glyph.
char LineDrawingForm(std::uint8_t glyph);

// What the terminal shows for a VT100 line-drawing character, by its terminfo acsc pairs; 0 when
// the pairs do not give it a 7-bit character.
char TerminalLineCharacter(std::string_view acsc, char vt100);

}  // namespace terminal
