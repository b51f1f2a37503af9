/*
 * Decodes one UTF-8 character at a time and words characters for messages. A bad sequence gives
 * length 0, so a caller must choose its own step forward or stop.
 */
#include "compiler/utf8.h"

#include <cstdint>
#include <cstdio>

#include "console/cp437.h"

namespace qwc {

Decoded DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // `at` must lie inside the text; only the later bytes are checked against its end.
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {};
    value = (value << 6) | (next & 0x3F);
  }
  // `minimum` is the least value that needs this many bytes: C0 AF would give 0x2F, below 0x80, so
  // it is refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

std::string DescribeCharacter(char32_t character) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
  std::string out = code;
  if (character > 0x20 && character != 0x7F && !(character >= 0x80 && character < 0xA0)) {
    out += " (";
    console::AppendUtf8(out, character);
    out += ')';
  }
  return out;
}

}  // namespace qwc
