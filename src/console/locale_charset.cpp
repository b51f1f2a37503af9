// The locale's 8-bit character set, from the C library's own conversion of each byte.
#include "console/locale_charset.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "console/cp437.h"

namespace console {

namespace {

constexpr int kFirstPrintable = 0xA0;  // 0x80-0x9F are C1 controls to an 8-bit terminal

bool PrintableAscii(std::uint8_t glyph) {
  return glyph >= 0x20 && glyph < 0x7F;
}

// The characters of bytes 0x80-0xFF in the locale now selected for LC_CTYPE; nothing where it has
// more than one byte a character or wide characters are not Unicode.
std::optional<std::array<char32_t, 128>> HighHalf() {
#if defined(__STDC_ISO_10646__)
  if (MB_CUR_MAX != 1) return std::nullopt;
  std::array<char32_t, 128> characters{};
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const char c = static_cast<char>(byte);
    wchar_t wide = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wide, &c, 1, &state) == 1) {
      characters[static_cast<std::size_t>(byte - 0x80)] = static_cast<char32_t>(wide);
    }
  }
  return characters;
#else
  return std::nullopt;
#endif
}

std::optional<EightBitCharset> ReadLocale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::optional<EightBitCharset> charset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    if (const auto characters = HighHalf()) charset = CharsetOf(*characters);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

}  // namespace

std::optional<EightBitCharset> CharsetOf(const std::array<char32_t, 128>& characters) {
  EightBitCharset charset;
  bool any = false;
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const char32_t character = characters[static_cast<std::size_t>(byte - 0x80)];
    if (character < 0x80) continue;  // no character, or a byte that stands for ASCII
    const std::optional<std::uint8_t> glyph = UnicodeToCp437(character);
    if (!glyph.has_value()) continue;
    any = true;
    charset.glyphOfByte[static_cast<std::size_t>(byte - 0x80)] = *glyph;
    std::uint8_t& own = charset.byteOfGlyph[*glyph];
    if (byte >= kFirstPrintable && !PrintableAscii(*glyph) && own == 0) {
      own = static_cast<std::uint8_t>(byte);
    }
  }
  if (!any) return std::nullopt;
  return charset;
}

const std::optional<EightBitCharset>& LocaleCharset() {
  static const std::optional<EightBitCharset> charset = ReadLocale();
  return charset;
}

}  // namespace console
