// The keyboard's buffer, the same for every backend: PC key bytes in the order they came, at most
// kKeyboardBuffer of them, an extended key (0 and its scan code) taken whole or not at all, so
// that a full buffer never splits one. Keys beyond it are dropped, and memory stays the same
// however much input comes. Pure: no input or output here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace console {

// How many bytes the PC key at the start of `keys` takes: 2 for an extended key (0, then its
// scan code), 1 for any other, 0 when there are none. A 0 with nothing after it is a key of its
// own. This is the one place that reads "0 means a scan code follows" from a string of keys.
constexpr std::size_t PcKeyLength(std::string_view keys) {
  if (keys.empty()) return 0;
  return keys[0] == '\0' && keys.size() >= 2 ? 2 : 1;
}

struct KeyBuffer {
  std::array<std::uint8_t, kKeyboardBuffer> bytes{};
  std::size_t first = 0;
  std::size_t count = 0;
  bool scanCodeNext = false;  // the last byte taken was the 0 of an extended key
};

inline bool Empty(const KeyBuffer& buffer) {
  return buffer.count == 0;
}

// Puts the PC keys of `keys` into the buffer in order; a key that does not fit is dropped whole
// (an extended key with one byte of room left among them), and the next one is tried.
void StoreKeys(KeyBuffer& buffer, std::string_view keys);

// The oldest byte; the buffer must not be empty.
std::uint8_t TakeKey(KeyBuffer& buffer);

// Empties the buffer, but for the scan code of an extended key whose 0 was already taken: that
// stays, so that it is not read later as a key of its own.
void DropKeys(KeyBuffer& buffer);

}  // namespace console
