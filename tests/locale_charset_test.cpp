// The locale's 8-bit set as code page 437, both ways, from the characters of its bytes.
#include "console/locale_charset.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using console::CharsetOf;

// ISO-8859-1: each byte is the character of its own number.
std::array<char32_t, 128> Latin1() {
  std::array<char32_t, 128> characters{};
  for (int i = 0; i < 128; ++i) characters[static_cast<std::size_t>(i)] = 0x80 + i;
  return characters;
}

TEST(LocaleCharset, Latin1BothWays) {
  const auto charset = CharsetOf(Latin1());
  ASSERT_TRUE(charset.has_value());
  struct Pair {
    std::uint8_t byte, glyph;
  } const pairs[] = {
      {0xE9, 0x82},  // é
      {0xC4, 0x8E},  // Ä
      {0xFC, 0x81},  // ü
      {0xA3, 0x9C},  // £
      {0xBD, 0xAB},  // ½
      {0xDF, 0xE1},  // ß, code page 437's beta
      {0xA0, 0xFF},  // the no-break space
      {0xB0, 0xF8},  // °
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(charset->glyphOfByte[p.byte - 0x80], p.glyph) << int(p.byte);
    EXPECT_EQ(charset->byteOfGlyph[p.glyph], p.byte) << int(p.glyph);
  }
  // Characters code page 437 lacks give no glyph; glyphs Latin-1 lacks give no byte.
  EXPECT_EQ(charset->glyphOfByte[0xC3 - 0x80], 0);  // Ã
  EXPECT_EQ(charset->glyphOfByte[0xA9 - 0x80], 0);  // ©
  EXPECT_EQ(charset->byteOfGlyph[0xC4], 0);         // ─
  EXPECT_EQ(charset->byteOfGlyph[0xDB], 0);         // █
  // The C1 controls 0x80-0x9F are nobody's glyph, and printable ASCII keeps its own byte.
  for (int byte = 0x80; byte < 0xA0; ++byte) EXPECT_EQ(charset->glyphOfByte[byte - 0x80], 0);
  for (int glyph = 0x20; glyph < 0x7F; ++glyph) EXPECT_EQ(charset->byteOfGlyph[glyph], 0);
}

// KOI8-R has frame lines: those from 0xA0 up are shown as its bytes; those below 0xA0 are read
// as keys but never sent, as a terminal in an 8-bit set may take 0x80-0x9F for C1 controls.
TEST(LocaleCharset, Koi8FrameLinesOnlyFromA0Up) {
  std::array<char32_t, 128> characters{};
  characters[0x80 - 0x80] = U'─';
  characters[0xA0 - 0x80] = U'═';
  characters[0xC1 - 0x80] = U'а';  // Cyrillic: no glyph
  const auto charset = CharsetOf(characters);
  ASSERT_TRUE(charset.has_value());
  EXPECT_EQ(charset->glyphOfByte[0x80 - 0x80], 0xC4);
  EXPECT_EQ(charset->byteOfGlyph[0xC4], 0);
  EXPECT_EQ(charset->glyphOfByte[0xA0 - 0x80], 0xCD);
  EXPECT_EQ(charset->byteOfGlyph[0xCD], 0xA0);
  EXPECT_EQ(charset->glyphOfByte[0xC1 - 0x80], 0);
}

// A set with nothing of code page 437 above ASCII (plain ASCII, whose high bytes are no
// characters) is no 8-bit set: the terminal's input stays UTF-8.
TEST(LocaleCharset, AsciiAloneIsNone) {
  EXPECT_FALSE(CharsetOf(std::array<char32_t, 128>{}).has_value());
  std::array<char32_t, 128> cyrillic{};
  for (int i = 0x40; i < 0x80; ++i) cyrillic[static_cast<std::size_t>(i)] = 0x0410 + (i - 0x40);
  EXPECT_FALSE(CharsetOf(cyrillic).has_value());
}

}  // namespace
