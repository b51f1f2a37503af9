#include "keys/keyboard.h"

#include "console/console.h"
#include "keys/help_popup.h"
#include "keys/quiet_mode.h"

namespace keys {

void DiscardWaitingKeys() {
  for (int discarded = 0; discarded < console::kKeyboardBuffer && console::KeyWaiting();
       ++discarded) {
    // An extended key goes whole: its scan code left alone would be read as a key of its own.
    if (console::ReadKey() == 0) console::ReadKey();
  }
}

std::uint8_t FlushKeyboard() {
  DiscardWaitingKeys();
  return console::ReadKey();
}

std::uint8_t DecodeExtendedKey(HelpKind kind) {
  const std::uint8_t scan = console::ReadKey();  // always consumed, quiet or not
  if (QuietMode() == 1) return kQuietKey;
  switch (scan) {
    case kScanF1:
      ShowHelp(kind);
      return scan;
    case kScanF2:
    case kScanHome:
    case kScanPgUp:
    case kScanEnd:
    case kScanPgDn:
      return scan;
    default:
      return 0;
  }
}

LoopKey NextLoopKey(HelpKind kind) {
  for (;;) {
    const std::uint8_t key = FlushKeyboard();
    if (key == 0) return {true, DecodeExtendedKey(kind)};
    if (!HelpKey(key, kind)) return {false, key};
  }
}

bool HelpKey(std::uint8_t key, HelpKind kind) {
  if (key != kHelpKey) return false;
  if (QuietMode() != 1) ShowHelp(kind);  // quiet mode silences it as it does F1
  return true;
}

}  // namespace keys
