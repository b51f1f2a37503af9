#include "shell/program.h"

#include <string_view>

#include "console/console.h"
#include "content/units.h"
#include "keys/keyboard.h"
#include "keys/quiet_mode.h"
#include "reader/section_menu.h"
#include "shell/closing.h"

namespace shell {

void RunMagazine(int argc, const char* const* argv) {
  keys::SetQuietMode(argc >= 2 && std::string_view(argv[1]) == "/0");
  if (keys::QuietMode() != 1) {
    console::WriteAnimatedScreen(content::kIntroScreen);
    keys::FlushKeyboard();
    console::WriteScreen(content::kMastheadScreen);
    keys::FlushKeyboard();
  }
  keys::DiscardWaitingKeys();
  console::WriteScreen(content::kPageOneScreen);
  for (;;) {
    const keys::LoopKey key = keys::NextLoopKey(keys::HelpKind::MenuHelp);
    if (key.extended) continue;  // F1's help has come and gone; Page One is not written again
    const char letter = keys::UpperLetter(key.key);
    if (letter == 'Q') {
      ClosingScreens();
      console::WriteScreen(content::kShellResetSequence);
      console::ExitProgram(0);
    }
    if (letter == 'I') console::ExitProgram(0);
    // Page One's sections, from the catalogue; searched in order.
    for (const content::Section& section : content::PageOneSections()) {
      if (section.letter != letter) continue;
      if (reader::OpenSection(section) == reader::MenuExit::Quit) {  // Q in a section menu
        ClosingScreens();
        console::ExitProgram(0);
      }
      console::WriteScreen(content::kPageOneScreen);
      break;
    }
  }
}

}  // namespace shell
