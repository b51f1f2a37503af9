// How every key loop reads its keys, and what the extended keys mean.
#pragma once

#include <cstdint>

namespace keys {

// Which help text F1 shows.
enum class HelpKind : int { MenuHelp = 1, ReaderHelp = 2 };

// The ESC key's byte.
inline constexpr std::uint8_t kEscapeKey = 27;

// Letters act alike in either case: a key as its upper-case letter (other keys unchanged).
constexpr char UpperLetter(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : static_cast<char>(key);
}

// Scan codes of the extended keys the reader understands (the keyboard sends 0, then these).
inline constexpr std::uint8_t kScanF1 = 59;
inline constexpr std::uint8_t kScanF2 = 60;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanPgDn = 81;
// What DecodeExtendedKey returns for every extended key in quiet mode: a code nobody acts on.
inline constexpr std::uint8_t kQuietKey = 32;

// "?": the help, wherever F1 gives it, for terminals that keep F1 for their own help.
inline constexpr std::uint8_t kHelpKey = '?';

// Discards the keys already waiting (typed while a Screen was drawn): at most a keyboard
// buffer's worth (console::kKeyboardBuffer), so that endless input cannot keep it here.
void DiscardWaitingKeys();

// Discards the keys already waiting, then waits for the next key byte and returns it.
std::uint8_t FlushKeyboard();

// Called right after a key loop has read a 0 byte: reads the scan code, shows the help of this
// kind on F1, and returns F1, F2, Home, PgUp, End or PgDn's scan code, 0 for any other extended
// key, or kQuietKey for every extended key in quiet mode.
std::uint8_t DecodeExtendedKey(HelpKind kind);

// Called by a key loop with the ordinary key it read: true for "?", after showing the help of
// this kind as F1 would (nothing in quiet mode); false for any other key, which the loop handles.
bool HelpKey(std::uint8_t key, HelpKind kind);

// A key of a key loop: an ordinary key byte, or an extended key by the code DecodeExtendedKey
// gave for it.
struct LoopKey {
  bool extended;
  std::uint8_t key;
};

// The next key of a key loop (Page One, a section menu, the page prompt), read the way every
// loop reads: FlushKeyboard, and for an extended key DecodeExtendedKey of this kind (F1 shows
// its help there). "?" shows the help as F1 does and is read past, as is nothing else.
LoopKey NextLoopKey(HelpKind kind);

}  // namespace keys
