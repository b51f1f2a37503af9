// Strict UTF-8 decoding of source files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qwc {

struct Decoded {
  char32_t character = 0;
  std::size_t length = 0;  // bytes used; 0 when the bytes at the position are not UTF-8
};

// The character that starts at `at`; overlong forms, surrogates and values past U+10FFFF
// do not decode.
Decoded DecodeUtf8(std::string_view text, std::size_t at);

// "U+2603" and, for a visible character, its form: "U+2603 (☃)".
std::string DescribeCharacter(char32_t character);

}  // namespace qwc
