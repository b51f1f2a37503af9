// The console's code page 437 table against the C library's own (iconv), byte by byte.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include "support/screens.h"

namespace {

TEST(CodePage437, TheConsolesTableIsTheSystemsCodePage) {
  const std::map<char32_t, std::uint8_t> page = testing_support::SystemCodePage437();
  if (page.empty()) GTEST_SKIP() << "this C library's iconv has no CP437";
  EXPECT_EQ(page.size(), 0xFFu - 0x20u);  // every byte but 0x7F, each its own character
  for (const auto& [character, byte] : page) {
    EXPECT_EQ(console::kCp437ToUnicode[byte], character)
        << "byte " << std::hex << int{byte} << ": the system has U+" << int(character);
    EXPECT_EQ(console::UnicodeToCp437(character), byte) << "U+" << std::hex << int(character);
  }
}

}  // namespace
