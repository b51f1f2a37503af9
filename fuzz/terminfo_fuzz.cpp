// Any bytes as a compiled terminfo entry: no crash and no read outside them (AddressSanitizer),
// and whenever the header describes a file of this size, the entry is read, with the colour
// count and the bce flag that a second, plain reading of the layout finds at their places.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "terminal/terminfo.h"

namespace {

// A little-endian signed number of `size` bytes at `at`.
long Signed(const std::uint8_t* data, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
  if (size == 2) return static_cast<std::int16_t>(value);
  return static_cast<std::int32_t>(value);
}

struct Plain {
  bool valid = false;
  bool bce = false;
  long colours = -1;
};

// The layout as the format describes it: six 16-bit numbers (magic; sizes of the names, the
// booleans, the numbers, the string offsets, the string table), the names, the booleans, a pad
// byte to an even offset, the numbers (2 bytes each, or 4 under the extended magic 01036), the
// offsets and the table; bce is boolean 28, colors number 13.
Plain ReadPlainly(const std::uint8_t* data, std::size_t size) {
  Plain plain;
  if (size < 12 || size > 32768) return plain;
  const long magic = Signed(data, 0, 2);
  if (magic != 0432 && magic != 01036) return plain;
  long counts[5];
  for (int i = 0; i < 5; ++i) {
    counts[i] = Signed(data, 2 + 2 * static_cast<std::size_t>(i), 2);
    if (counts[i] < 0) return plain;
  }
  const std::size_t width = magic == 0432 ? 2 : 4;
  const std::size_t booleans = 12 + static_cast<std::size_t>(counts[0]);
  std::size_t numbers = booleans + static_cast<std::size_t>(counts[1]);
  numbers += numbers % 2;
  const std::size_t end = numbers + static_cast<std::size_t>(counts[2]) * width +
                          static_cast<std::size_t>(counts[3]) * 2 +
                          static_cast<std::size_t>(counts[4]);
  if (end > size) return plain;
  plain.valid = true;
  plain.bce = counts[1] > 28 && data[booleans + 28] == 1;
  if (counts[2] > 13) {
    const long colours = Signed(data, numbers + 13 * width, width);
    plain.colours = colours < 0 ? -1 : (colours > 0x1000000 ? 0x1000000 : colours);
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entry = terminal::terminfo::ParseEntry(std::span<const std::uint8_t>(data, size));
  const Plain plain = ReadPlainly(data, size);
  if (entry.has_value() != plain.valid) std::abort();
  if (!entry) return 0;
  if (entry->colours != plain.colours || entry->backColourErase != plain.bce) std::abort();
  return 0;
}
