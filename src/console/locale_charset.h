// The locale's own character set where it has one byte a character and is not UTF-8 (ISO-8859-1,
// ISO-8859-15, KOI8-R, CP1252, ...), as code page 437. A terminal in such a locale sends and
// shows these bytes, and the file system takes names in them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace console {

struct EightBitCharset {
  // The glyph of each byte from 0x80 up (0x80 + index), by its character; 0 where the byte is no
  // character of the set or its character has no code page 437 form.
  std::array<std::uint8_t, 128> glyphOfByte{};
  // The byte of each glyph that is not printable ASCII, from 0xA0 up (never a C1 control a
  // terminal would act on); 0 where the set has no such character.
  std::array<std::uint8_t, 256> byteOfGlyph{};
};

// The set whose bytes 0x80-0xFF are these Unicode characters (0 for none); nothing when none of
// them has a code page 437 form, as in a set of ASCII alone.
std::optional<EightBitCharset> CharsetOf(const std::array<char32_t, 128>& characters);

// The set of this process's locale (LC_ALL, else LC_CTYPE, else LANG), read once; nothing for
// UTF-8, for a set of more than one byte a character, and for ASCII alone.
const std::optional<EightBitCharset>& LocaleCharset();

}  // namespace console
