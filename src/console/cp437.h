// Code page 437: the PC's 256 video glyphs and their Unicode characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The Unicode character shown for each code page 437 byte, control-code glyphs included
// (0x04 is U+2666, 0x0F is U+263C); 0x00 and 0xFF show as blanks.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code page 437 byte of a Unicode character, or nothing when the page has no such glyph.
// Printable ASCII maps to itself; 0x00 to 0x1F and 0x7F map to themselves too.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Appends the UTF-8 form of one character.
void AppendUtf8(std::string& out, char32_t character);

// Code page 437 bytes as UTF-8 text, each byte as its glyph (a line feed stays a line feed).
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace console
