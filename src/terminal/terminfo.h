// The few facts the console needs from a terminal's compiled terminfo entry: whether erasing
// fills with the current background, how many colours it has, whether it can move the cursor,
// how it repeats a character, and its line-drawing character set. The compiled format is read here
// directly (the legacy format with 16-bit numbers and the extended one with 32-bit numbers);
// nothing else is linked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace terminal::terminfo {

struct Entry {
  bool backColourErase = false;   // bce: erasing fills with the current background
  int colours = -1;               // colors; -1 when the entry does not say
  bool canMoveCursor = false;     // cup is given
  std::string repeatCharacter;    // rep: a character, then its repetitions
  std::string lineDrawing;        // acsc: pairs of a VT100 line-drawing character and this
                                  // terminal's character for it
  std::string enterLineDrawing;   // smacs, padding removed
  std::string exitLineDrawing;    // rmacs, padding removed
  std::string enableLineDrawing;  // enacs, padding removed: makes smacs select line drawing
};

// The entry in these bytes (the whole file), or nothing when they are not a compiled entry.
std::optional<Entry> ParseEntry(std::span<const std::uint8_t> bytes);

// The folders searched for an entry, in order: $TERMINFO, ~/.terminfo, each folder of
// $TERMINFO_DIRS (an empty one standing for the system's folders), then the system's folders.
// Null arguments are unset variables.
std::vector<std::string> SearchFolders(const char* terminfo, const char* home,
                                       const char* terminfoDirs);

// The entry of the terminal called `name`, from the first of the folders that has it, or
// nothing. A name that could lead outside the folders (one with a "/", or starting with ".")
// is not looked up at all.
std::optional<Entry> FindEntry(std::string_view name, const std::vector<std::string>& folders);

}  // namespace terminal::terminfo
