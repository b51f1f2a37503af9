// Browser key names to terminal bytes to PC keys.
#include "web/web_keys.h"

#include "console/key_buffer.h"
#include "console/key_decoder.h"

namespace web {

using console::ExpireKeys;
using console::FeedKeys;
using console::KeyDecoder;

namespace {

// How a named key reaches a terminal: xterm's forms, "ESC O final" or "ESC [ final" plain, and
// "ESC [ number ; modifiers final" with modifiers (number 1 where the plain form has none).
struct NamedKey {
  std::string_view name;  // KeyboardEvent.key
  int number;             // the sequence's number; 0: the plain form has no number
  char final;
  bool ss3;  // the plain form is ESC O final
};

// Searched in order. Only F1 and F2 are the reader's: F3 to F12 stay the browser's (find again,
// reload, full screen, its tools), and so does every key not listed here.
constexpr NamedKey kNamedKeys[] = {
    {"F1", 0, 'P', true},         {"F2", 0, 'Q', true},          {"Home", 0, 'H', false},
    {"End", 0, 'F', false},       {"PageUp", 5, '~', false},     {"PageDown", 6, '~', false},
    {"Insert", 2, '~', false},    {"Delete", 3, '~', false},     {"ArrowUp", 0, 'A', false},
    {"ArrowDown", 0, 'B', false}, {"ArrowRight", 0, 'C', false}, {"ArrowLeft", 0, 'D', false},
};

// Keys that are one byte on a terminal, taken without Ctrl, Alt or Meta.
struct ByteKey {
  std::string_view name;
  char byte;
};
// Tab is not one of them: it moves the browser's focus, so that the keyboard can leave the page.
constexpr ByteKey kByteKeys[] = {
    {"Enter", '\r'},
    {"Backspace", '\x7f'},
    {"Escape", '\x1b'},
};

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8).
int ModifierParameter(int modifiers) {
  return 1 + (modifiers & kShiftKey ? 1 : 0) + (modifiers & kAltKey ? 2 : 0) +
         (modifiers & kCtrlKey ? 4 : 0) + (modifiers & kMetaKey ? 8 : 0);
}

std::string NamedKeyBytes(const NamedKey& key, int modifiers) {
  const int parameter = ModifierParameter(modifiers);
  if (parameter == 1) {
    std::string bytes = key.ss3 ? "\x1bO" : "\x1b[";
    if (key.number != 0) bytes += std::to_string(key.number);
    return bytes + key.final;
  }
  const int number = key.number != 0 ? key.number : 1;
  return "\x1b[" + std::to_string(number) + ';' + std::to_string(parameter) + key.final;
}

// One character: a key name that is a single UTF-8 character.
bool IsOneCharacter(std::string_view key) {
  if (key.empty()) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return key.size() == length;
}

}  // namespace

std::string BrowserKeyBytes(std::string_view key, int modifiers) {
  // With Ctrl, Alt or Meta every key is the system's or the browser's: Ctrl+C, Alt+Left (back),
  // Alt+Home, Ctrl+PgDn (the next tab). The reader uses none of them.
  if (modifiers & (kCtrlKey | kAltKey | kMetaKey)) return {};
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == key) return NamedKeyBytes(named, modifiers);
  }
  for (const ByteKey& byte : kByteKeys) {
    if (byte.name == key) return std::string(1, byte.byte);
  }
  if (IsOneCharacter(key)) return std::string(key);
  return {};
}

std::vector<std::uint8_t> BrowserKeyToPc(std::string_view key, int modifiers) {
  std::vector<std::uint8_t> keys;
  const std::string bytes = BrowserKeyBytes(key, modifiers);
  if (bytes.empty()) return keys;
  // A browser key arrives whole: nothing more will complete it, so a lone ESC is the key itself.
  KeyDecoder decoder;
  FeedKeys(decoder, bytes, keys);
  ExpireKeys(decoder, keys);
  return keys;
}

namespace {
console::KeyBuffer g_queued;
}  // namespace

int QueueBrowserKey(std::string_view key, int modifiers) {
  const std::vector<std::uint8_t> bytes = BrowserKeyToPc(key, modifiers);
  console::StoreKeys(g_queued,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return static_cast<int>(bytes.size());
}

bool KeyQueued() {
  return !console::Empty(g_queued);
}

std::uint8_t TakeQueuedKey() {
  return console::TakeKey(g_queued);
}

}  // namespace web
