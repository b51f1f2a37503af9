#include "keys/keyboard.h"

#include "console/console.h"
#include "keys/help_popup.h"
#include "keys/quiet_mode.h"

namespace keys {

std::uint8_t FlushKeyboard() {
  while (console::KeyWaiting()) console::ReadKey();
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

}  // namespace keys
