/*
 * Splits decoded keys between two buffers so that nothing typed after an ESC is acted on before
 * it. ReleaseLater sends the held keys back through DeliverKeys, so each release makes at most one
 * more ESC due.
 */
#include "terminal/key_delivery.h"

#include <array>
#include <string_view>

#include "console/key_decoder.h"

namespace terminal {

namespace {

std::string_view Bytes(std::span<const std::uint8_t> keys) {
  return {reinterpret_cast<const char*>(keys.data()), keys.size()};
}

// Ctrl-C on its own, not the scan code of an extended key.
bool HoldsCtrlC(std::string_view keys) {
  for (std::size_t length = 0; !keys.empty(); keys.remove_prefix(length)) {
    length = console::PcKeyLength(keys);
    if (length == 1 && static_cast<std::uint8_t>(keys[0]) == kCtrlC) return true;
  }
  return false;
}

}  // namespace

bool DeliverKeys(Keyboard& keyboard, std::span<const std::uint8_t> keys, bool unseen,
                 bool afterEscape) {
  if (unseen) return HoldsCtrlC(Bytes(keys));
  const bool due_now = console::Empty(keyboard.later) && !afterEscape;
  // For a, ESC, b this is 2 and b waits; with keys already held it is 0 and all three queue behind
  // them.
  const std::size_t due = due_now ? console::KeysDueNow(keys) : 0;
  console::StoreKeys(keyboard.keys, Bytes(keys.first(due)));
  console::StoreKeys(keyboard.later, Bytes(keys.subspan(due)));
  return false;
}

bool ReleaseLater(Keyboard& keyboard, bool unseen) {
  // Emptied into a copy first: DeliverKeys makes nothing due while `later` holds keys.
  std::array<std::uint8_t, console::kKeyboardBuffer> later{};
  std::size_t count = 0;
  while (!console::Empty(keyboard.later)) later[count++] = console::TakeKey(keyboard.later);
  keyboard.later = console::KeyBuffer{};
  return DeliverKeys(keyboard, std::span(later).first(count), unseen);
}

void DropUnseen(Keyboard& keyboard) {
  console::DropKeys(keyboard.keys);
  // Needs no care for a half-read extended key: ReleaseLater always takes `later` whole.
  keyboard.later = console::KeyBuffer{};
}

}  // namespace terminal
