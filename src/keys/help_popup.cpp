#include "keys/help_popup.h"

#include "console/console.h"
#include "content/shell_texts.h"

namespace keys {

void ShowHelp(HelpKind kind) {
  console::SetTextColor(0);  // black on cyan
  console::SetTextBackground(3);
  // From the heap for this pop-up only; the console frees it if the program ends inside it.
  std::uint8_t* const buffer = console::ObtainRegionBuffer(kHelpBufferSize);
  if (buffer != nullptr) {
    console::SaveRegion(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, buffer);
  }
  console::SetWindow(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom);
  // 833 characters fill 17 rows of 49 through the window's wrap; the cursor then rests at the
  // start of the region's last row, which keeps what the screen showed.
  console::WindowWrite(kind == HelpKind::MenuHelp ? content::kMenuHelpText
                                                  : content::kReaderHelpText);
  console::ReadKey();  // any key closes it, and does nothing else
  if (buffer != nullptr) {
    console::RestoreRegion(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, buffer);
  }
  console::ReleaseRegionBuffer(buffer);
  console::SetWindow(1, 1, 80, 25);
}

}  // namespace keys
