#include "shell/program.h"

#include <string_view>

#include "console/console.h"
#include "content/units.h"
#include "keys/keyboard.h"
#include "reader/sections.h"
#include "shell/closing.h"
#include "shell/quiet_mode.h"

namespace shell {

namespace {

// Page One's sections: the key letter and the section's entry. Searched in order.
struct PageOneEntry {
  char letter;
  void (*open)();
};
constexpr PageOneEntry kPageOne[] = {
    {'A', reader::Announcements}, {'N', reader::SablecoveNews},    {'B', reader::BbsSablecoveAds},
    {'E', reader::EditorsCorner}, {'F', reader::FillersAndTravel}, {'H', reader::HumorAndFun},
    {'R', reader::Roundabout},    {'S', reader::SomeReviews},      {'V', reader::ViewsAndNews},
    {'W', reader::WritersBlock},
};

}  // namespace

void RunMagazine(int argc, const char* const* argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "/0") SetQuietMode();
  if (QuietMode() != 1) {
    console::WriteScreen(content::kIntroScreen);
    keys::FlushKeyboard();
    console::WriteScreen(content::kMastheadScreen);
    keys::FlushKeyboard();
  }
  while (console::KeyWaiting()) console::ReadKey();
  console::WriteScreen(content::kPageOneScreen);
  for (;;) {
    const std::uint8_t key = keys::FlushKeyboard();
    if (key == 0) {
      keys::DecodeExtendedKey(keys::HelpKind::MenuHelp);  // Page One is not written again
      continue;
    }
    if (keys::HelpKey(key, keys::HelpKind::MenuHelp)) continue;
    const char letter = keys::UpperLetter(key);
    if (letter == 'Q') {
      ClosingScreens();
      console::WriteScreen(content::kShellResetSequence);
      console::ExitProgram(0);
    }
    if (letter == 'I') console::ExitProgram(0);
    for (const PageOneEntry& entry : kPageOne) {
      if (entry.letter == letter) {
        entry.open();
        console::WriteScreen(content::kPageOneScreen);
        break;
      }
    }
  }
}

}  // namespace shell
