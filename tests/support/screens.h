// Whole-screen comparisons that fail readably: both pictures and the cells that differ, never a
// dump of bytes. And the golden screens of tests/golden/ (the format is in its README).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"

namespace testing_support {

// Success when both models hold the same cells; otherwise both pictures and the cells that
// differ. The cursor is compared too when `cursor` is set.
::testing::AssertionResult SameScreen(const console::ScreenModel& want,
                                      const console::ScreenModel& got, bool cursor = false);

// One cell as a viewer sees it.
struct SeenCell {
  char32_t character = U' ';
  int foreground = 7;  // PC colour 0-15
  int background = 0;  // PC colour 0-7
  bool blink = false;
};
using SeenAt = std::function<SeenCell(int row, int column)>;  // 1-based

// The model's cells, their glyphs shown through the console's code page 437 table.
SeenAt SeenInModel(const console::ScreenModel& model);

// A golden screen: what a reader must see after pressing some keys.
struct Golden {
  std::string file;               // its path
  std::vector<std::string> args;  // the program's arguments, its name first
  std::vector<std::string> keys;  // key names (see KeyBytes)
  std::array<std::u32string, 25> text;
  std::array<std::string, 25> foreground;  // a hex digit a cell, "." for a blank
  std::array<std::string, 25> background;  // a hex digit a cell, 8 added where it blinks
  int cursorRow = 0;
  int cursorColumn = 0;
};

// Every tests/golden/*.txt, in name order.
std::vector<std::string> GoldenFiles();
// Reads one golden screen; nothing, with the reason in `error`, when the file is not in the
// format.
std::optional<Golden> LoadGolden(const std::string& path, std::string& error);

// The PC keyboard bytes of a key name: a single character is itself; F1, F2, PgUp, PgDn, Home,
// End, Esc and Enter are the keys. Empty for an unknown name.
std::string KeyBytes(const std::string& name);
// The tmux key for a name, and whether it is sent as literal characters.
std::pair<std::string, bool> TmuxKey(const std::string& name);

// Blanks look alike whatever their byte: a space, NUL or the no-break space of 0xFF.
inline bool IsBlankCharacter(char32_t c) {
  return c == U' ' || c == 0xA0 || c == 0;
}

// Success when the cells seen and the cursor are the golden screen's: the same character in
// every cell, the same background, and for a cell that is not blank the same foreground and
// blink. Otherwise both pictures and the cells that differ.
::testing::AssertionResult ShowsGolden(const Golden& golden, const SeenAt& seen, int cursorRow,
                                       int cursorColumn);

// What is seen, as a golden screen named `name`: to hold one view of a screen to another.
Golden GoldenOf(const SeenAt& seen, int cursorRow, int cursorColumn, const std::string& name);

// What is seen, in the golden format (a first draft of a new golden screen, to be checked by
// eye and against a real terminal before it is kept).
std::string GoldenText(const SeenAt& seen, int cursorRow, int cursorColumn);

// The code page 437 byte of each character, as the C library's iconv knows the page: bytes 0x20
// to 0xFF but 0x7F (its control range holds control codes, not the glyphs of the PC's video).
// Empty where iconv has no CP437.
std::map<char32_t, std::uint8_t> SystemCodePage437();

// Standard output cut where the interpreter's sequence hook says each escape sequence ends:
// each sequence whole, every other byte a piece of its own.
std::vector<std::string_view> OutputPieces(std::string_view bytes);

}  // namespace testing_support
