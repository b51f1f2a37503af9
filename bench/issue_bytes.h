// The bytes both sides of the interpreter benchmarks work on: every Screen of the issue as the
// program writes it, and the same Screens as a terminal would be sent them.
#pragma once

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/cp437.h"
#include "content/units.h"

namespace bench {

// Every Screen of the issue, in unit order.
inline std::vector<std::string> IssueScreens() {
  std::vector<std::string> screens;
  for (const content::ContentUnit* unit : content::AllUnits()) {
    if (unit->menu != nullptr) screens.emplace_back(unit->menu);
    for (const content::Article& article : unit->articles) {
      for (content::Screen page : article.pages) screens.emplace_back(page);
    }
    for (content::PageTable table : unit->uncountedArticles) {
      for (content::Screen page : table) screens.emplace_back(page);
    }
    for (content::Screen screen : unit->others) screens.emplace_back(screen);
    for (content::Screen screen : unit->clears) screens.emplace_back(screen);
  }
  return screens;
}

// What WriteScreen interprets for a Screen: its bytes and the line feed after them.
inline std::size_t ConsoleBytes(const std::vector<std::string>& screens) {
  std::size_t bytes = 0;
  for (const std::string& s : screens) bytes += s.size() + 1;
  return bytes;
}

// A Screen and its line feed as a terminal gets them: code page 437 as UTF-8, line feeds as
// CR LF, escape sequences as they are.
inline std::string ForTerminal(const std::string& screen) {
  std::string out;
  for (char c : screen + "\n") {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      out += "\r\n";
    } else if (byte == 0x1b || (byte >= 0x20 && byte < 0x7f)) {
      out += c;  // escape sequences and ASCII pass through
    } else {
      console::AppendUtf8(out, console::kCp437ToUnicode[byte]);
    }
  }
  return out;
}

// A backend that shows nothing and has no keys: the console's own work, and nothing else.
inline void Discard(const console::ScreenModel&) {}
inline bool NoKeys() {
  return false;
}
inline console::KeyRead NoKey() {
  return {0, console::InputEnd::kEndOfInput, 0};
}
inline void Nothing() {}
[[noreturn]] inline void Exit(int status) {
  std::exit(status);
}
inline constexpr console::Backend kDiscarding{Discard, Discard, NoKeys, NoKey,
                                              Nothing, Nothing, Exit};

}  // namespace bench
