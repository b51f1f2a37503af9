#include "keys/help_popup.h"

#include <memory>
#include <new>

#include "console/console.h"
#include "content/shell_texts.h"

namespace keys {

namespace {

bool g_bufferUnavailable = false;

// The saved region, freed however the pop-up is left (the program may end inside it).
std::unique_ptr<std::uint8_t[]> ObtainBuffer() {
  if (g_bufferUnavailable) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[kHelpBufferSize]);
}

}  // namespace

void SetHelpBufferUnavailable(bool unavailable) {
  g_bufferUnavailable = unavailable;
}

void ShowHelp(HelpKind kind) {
  console::SetTextColor(0);  // black on cyan
  console::SetTextBackground(3);
  const std::unique_ptr<std::uint8_t[]> buffer = ObtainBuffer();
  if (buffer != nullptr) {
    console::SaveRegion(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, buffer.get());
  }
  console::SetWindow(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom);
  // 833 characters fill 17 rows of 49 through the window's wrap; the cursor then rests at the
  // start of the region's last row, which keeps what the screen showed.
  console::WindowWrite(kind == HelpKind::MenuHelp ? content::kMenuHelpText
                                                  : content::kReaderHelpText);
  console::ReadKey();  // any key closes it, and does nothing else
  if (buffer != nullptr) {
    console::RestoreRegion(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, buffer.get());
  }
  console::SetWindow(1, 1, 80, 25);
}

}  // namespace keys
