#include "reader/article_export.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "content/shell_texts.h"
#include "keys/keyboard.h"

namespace reader {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr int kBreakColumn = 80;

// The file being saved, from SaveDialog to CloseSaveFile, and the name it was opened under.
console::TextFile* g_saveFile = nullptr;
std::string g_saveName;

// The dialog box: a red frame one cell wide round a light grey box, black text.
void DrawDialogBox() {
  console::SetWindow(12, 5, 55, 15);
  console::SetTextBackground(4);
  console::ClearWindow();
  console::SetWindow(13, 6, 54, 14);
  console::SetTextColor(0);
  console::SetTextBackground(7);
  console::ClearWindow();
}

void Echo(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  console::WindowWrite(std::string_view(&c, 1));
}

// A byte the name may hold: one with a glyph of its own. Control characters would move the
// cursor or beep instead of showing, so the box would not show the name that is used.
bool IsNameCharacter(std::uint8_t byte) {
  return byte >= 0x20;
}

// Where the name starts on the box's name row: after the prompt's seven blanks, until Enter or
// Backspace on an empty name moves the cursor (their echo) and so the start of the name.
constexpr int kNameStart = 7;

// The prompt and the name written again from the box's top left, so that the box shows exactly
// the name: once with a blank after it (over a removed character, on either row), then once
// without, leaving the cursor just after the name.
void ShowName(const std::string& name, int start) {
  for (const std::string_view end : {" ", ""}) {
    console::SetWindow(13, 6, 54, 14);
    console::WindowWrite(content::kSavePromptText);
    console::WindowWrite("\r");
    console::WindowWrite(std::string(static_cast<std::size_t>(start), ' '));
    console::WindowWrite(name);
    console::WindowWrite(end);
  }
}

// Enter or Backspace with no name to act on: only its echo, which moves the cursor to the row's
// start or one column left (not past the box's edge). The next character is echoed there, so
// the name starts there.
void MoveStart(std::uint8_t byte, int& start) {
  Echo(byte);
  start = byte == kEnter ? 0 : std::max(0, start - 1);
}

// Reads the name as the reader types it; false when the reader pressed ESC.
bool ReadName(std::string& name) {
  int start = kNameStart;
  for (;;) {
    const std::uint8_t byte = console::ReadKey();
    if (byte == keys::kEscapeKey) return false;
    if ((byte == kBackspace || byte == kEnter) && name.empty()) {
      MoveStart(byte, start);
    } else if (byte == kBackspace) {
      name.pop_back();
      ShowName(name, start);
    } else if (byte == kEnter) {
      console::WindowWrite("\r");
      return true;
    } else if (IsNameCharacter(byte) && name.size() < static_cast<std::size_t>(kMaxFileName)) {
      // The 0 of an extended key is a control character and adds nothing; its scan code is
      // taken like any other byte. A character past the 59th is ignored, not even echoed.
      name += static_cast<char>(byte);
      Echo(byte);
    }
  }
}

bool IsLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

}  // namespace

std::int16_t SaveDialog() {
  // The name is typed straight into the save's own name, which lives beside the file: nothing
  // the dialog holds is left behind if the program ends while it waits for a key.
  std::string& name = g_saveName;
  name.clear();
  DrawDialogBox();
  console::WindowWrite(content::kSavePromptText);
  if (!ReadName(name)) return 1;
  g_saveFile = console::OpenTextForWrite(name);
  if (g_saveFile == nullptr) {
    console::WindowPrintf(content::kCannotOpenFormat, name);
    console::ReadKey();
    return 1;
  }
  console::SetTextColor(132);  // red, blinking, on the grey
  console::WindowWrite(content::kSavingText);
  console::ShowScreen();  // on the terminal while the file is written, however long that takes
  console::SetWindow(1, 1, 80, 25);
  console::FilePutString(content::kSaveHeader, g_saveFile);
  return 0;
}

void PageWriter(content::Screen page) {
  int column = 0;
  for (const char* p = page; *p != '\0'; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    if (byte == keys::kEscapeKey) {
      // Drop the sequence: everything up to and including the first letter.
      while (p[1] != '\0' && !IsLetter(static_cast<std::uint8_t>(p[1]))) ++p;
      if (p[1] != '\0') ++p;
      continue;
    }
    if (column >= kBreakColumn || byte == kLineFeed) {
      console::FilePutChar(kCarriageReturn, g_saveFile);
      column = 0;
    }
    console::FilePutChar(byte, g_saveFile);
    ++column;
  }
}

void CloseSaveFile() {
  const bool saved = console::CloseFile(g_saveFile);
  g_saveFile = nullptr;
  if (!saved) {
    // A full disk or a vanished directory: the reader must not believe the article is saved.
    DrawDialogBox();
    console::WindowPrintf(content::kCannotWriteFormat, g_saveName);
    console::ReadKey();
    console::SetWindow(1, 1, 80, 25);
  }
  g_saveName.clear();
}

void NoSaveNotice() {
  DrawDialogBox();
  console::WindowWrite(content::kNoSaveText);
  console::ReadKey();
}

}  // namespace reader
