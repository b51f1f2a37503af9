/*
 * A ring of key bytes: StoreKeys appends, TakeKey removes the oldest, and scanCodeNext tells
 * DropKeys whether a key is half taken.
 */
#include "console/key_buffer.h"

namespace console {

namespace {

void Push(KeyBuffer& buffer, std::uint8_t byte) {
  // Checks no room itself, so callers must; the slot wraps, first 62 and count 3 of 64 giving slot
  // 1.
  buffer.bytes[(buffer.first + buffer.count) % buffer.bytes.size()] = byte;
  ++buffer.count;
}

}  // namespace

void StoreKeys(KeyBuffer& buffer, std::string_view keys) {
  for (std::size_t length = 0; !keys.empty(); keys.remove_prefix(length)) {
    length = PcKeyLength(keys);
    if (buffer.bytes.size() - buffer.count < length) continue;  // no room for it: dropped
    for (std::size_t i = 0; i < length; ++i) Push(buffer, static_cast<std::uint8_t>(keys[i]));
  }
}

std::uint8_t TakeKey(KeyBuffer& buffer) {
  const std::uint8_t byte = buffer.bytes[buffer.first];
  buffer.first = (buffer.first + 1) % buffer.bytes.size();
  --buffer.count;
  // A 0 that is itself a scan code clears the flag: the bytes 0, 0 set it, then clear it.
  buffer.scanCodeNext = byte == 0 && !buffer.scanCodeNext;
  return byte;
}

void DropKeys(KeyBuffer& buffer) {
  const bool keepScan = buffer.scanCodeNext && !Empty(buffer);
  // Read before first is reset, which would lose its place.
  const std::uint8_t scan = keepScan ? buffer.bytes[buffer.first] : 0;
  buffer.first = 0;
  buffer.count = 0;
  if (keepScan) Push(buffer, scan);
}

}  // namespace console
