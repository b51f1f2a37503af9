#include "shell/closing.h"

#include "console/console.h"
#include "content/units.h"
#include "keys/quiet_mode.h"

namespace shell {

void ClosingScreens() {
  // Plain key reads, no flush: a key typed ahead, or the second byte of an extended key,
  // answers the next screen at once.
  if (keys::QuietMode() != 1) {
    console::WriteScreen(content::kQuoteScreen);
    console::ReadKey();
    console::WriteScreen(content::kBoardScreen);
    console::ReadKey();
  }
  console::WriteScreen(content::kFarewellScreen);
  console::ReadKey();
  console::WriteScreen(content::kClosingResetSequence);
}

}  // namespace shell
