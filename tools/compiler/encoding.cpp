/*
 * Builds the escape sequences that set colours and move the cursor, and checks finished screens
 * byte by byte. SgrAbsolute and SgrTransition collect parameters through AddColours, and JoinSgr
 * wraps them in ESC [ and m. SgrTransition and CheapestMove build several candidates for one
 * change and keep the shortest. CheckEncoding walks a screen from the front, hands the parameters
 * and final byte of each sequence to CheckSequence, and returns its message with the offset of the
 * ESC. Nothing is remembered between calls, so callers pass in the current rendition and cursor
 * position.
 */
#include "compiler/encoding.h"

#include <array>
#include <cstdio>
#include <vector>

#include "console/cp437.h"
#include "console/pc_colours.h"

namespace qwc {

namespace {

std::string JoinSgr(const std::vector<std::string>& parameters) {
  std::string out = "\x1b[";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0) out += ';';
    out += parameters[i];
  }
  return out + 'm';
}

// Appends only what differs, and can switch bright and blink on but not off. A caller that needs
// one of them off must pass a `from` in which it is already off, as it is after a 0 parameter. PC
// and ANSI number the colours differently (blue is 1 and 4), hence the conversion.
void AddColours(std::vector<std::string>& p, console::Rendition from, console::Rendition to) {
  if (to.bright && !from.bright) p.push_back("1");
  if (to.blink && !from.blink) p.push_back("5");
  if (to.foreground != from.foreground)
    p.push_back(std::to_string(30 + console::PcToAnsi(to.foreground)));
  if (to.background != from.background)
    p.push_back(std::to_string(40 + console::PcToAnsi(to.background)));
}

}  // namespace

bool IsScreenGlyph(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || byte == 0x04 || byte == 0x0F || byte >= 0x80;
}

std::optional<std::uint8_t> ScreenGlyph(char32_t character) {
  // These two are answered before the table is asked, so their bytes do not depend on
  // UnicodeToCp437.
  if (character == 0x2666) return 0x04;
  if (character == 0x263C) return 0x0F;
  if (character < 0x80) {
    if (character >= 0x20 && character <= 0x7E) return static_cast<std::uint8_t>(character);
    return std::nullopt;
  }
  const std::optional<std::uint8_t> glyph = console::UnicodeToCp437(character);
  // The table's answer is tested again: a character that maps to a byte outside the screen
  // repertoire is refused like one with no mapping.
  if (!glyph || !IsScreenGlyph(*glyph)) return std::nullopt;
  return glyph;
}

// Colour 0x1E gives foreground 6, bright, background 1 and no blink; 0x9E is the same with blink.
console::Rendition RenditionOf(std::uint8_t colour) {
  console::Rendition r;
  r.foreground = colour & 0x07;
  r.bright = (colour & 0x08) != 0;
  r.background = (colour >> 4) & 0x07;
  r.blink = (colour & 0x80) != 0;
  return r;
}

std::string SgrAbsolute(console::Rendition to) {
  std::vector<std::string> p{"0"};
  // The 0 has already put the default state in force, so only the differences from a default
  // Rendition need parameters.
  AddColours(p, console::Rendition{}, to);
  return JoinSgr(p);
}

std::string SgrFull(console::Rendition to) {
  std::vector<std::string> p{"0"};
  if (to.bright) p.push_back("1");
  if (to.blink) p.push_back("5");
  p.push_back(std::to_string(30 + console::PcToAnsi(to.foreground)));
  p.push_back(std::to_string(40 + console::PcToAnsi(to.background)));
  return JoinSgr(p);
}

std::string SgrTransition(console::Rendition from, console::Rendition to) {
  if (from == to) return "";
  std::string best = SgrAbsolute(to);
  const bool needsReset = (from.bright && !to.bright) || (from.blink && !to.blink);
  if (!needsReset) {
    std::vector<std::string> p;
    AddColours(p, from, to);
    std::string incremental = JoinSgr(p);
    // A tie keeps the absolute form. From normal to bright, ESC [1m takes 4 bytes against 6 for
    // ESC [0;1m, so the incremental form wins.
    if (incremental.size() < best.size()) best = std::move(incremental);
  }
  return best;
}

std::string CursorTo(int row, int column) {
  if (row == 1 && column == 1) return "\x1b[H";
  if (column == 1) return "\x1b[" + std::to_string(row) + "H";
  if (row == 1) return "\x1b[;" + std::to_string(column) + "H";
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

std::string CursorBy(char final, int count) {
  if (count == 1) return std::string("\x1b[") + final;
  return "\x1b[" + std::to_string(count) + final;
}

std::string CheapestMove(int fromRow, int fromColumn, int toRow, int toColumn, bool relative,
                         bool lineFeeds) {
  if (fromRow == toRow && fromColumn == toColumn) return "";
  std::string best = CursorTo(toRow, toColumn);
  // Only a strictly shorter candidate replaces the best, so on a tie the absolute position stays.
  const auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (relative) {
    std::string move;
    if (toRow > fromRow) move += CursorBy('B', toRow - fromRow);
    if (toRow < fromRow) move += CursorBy('A', fromRow - toRow);
    if (toColumn > fromColumn) move += CursorBy('C', toColumn - fromColumn);
    if (toColumn < fromColumn) move += CursorBy('D', fromColumn - toColumn);
    consider(move);
  }
  if (lineFeeds && toRow > fromRow) {
    // Line feeds run from fromRow to toRow - 1, all above row 25: nothing scrolls.
    const std::string right = toColumn > 1 ? CursorBy('C', toColumn - 1) : "";
    // The move to the right counts from column 1, because a line feed is taken to return there.
    // From row 3, column 40 to row 5, column 1 this is 2 bytes against 4 for ESC [5H.
    consider(std::string(static_cast<std::size_t>(toRow - fromRow), '\n') + right);
    if (relative && toRow - fromRow > 1)
      consider('\n' + CursorBy('B', toRow - fromRow - 1) + right);
  }
  return best;
}

namespace {

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number written without leading zeros (or empty), within low..high.
bool NumberIn(std::string_view s, int low, int high) {
  if (s.empty()) return true;
  // The length limit keeps std::stoi from overflowing, and the test of the first digit refuses "0"
  // itself as well as "05".
  if (s.size() > 3 || !AllDigits(s) || s[0] == '0') return false;
  const int value = std::stoi(std::string(s));
  return value >= low && value <= high;
}

bool SgrParameter(std::string_view s) {
  // An empty field passes, which kResetSequence (ESC [0;m) relies on.
  if (s.empty() || s == "0" || s == "1" || s == "5" || s == "39") return true;
  return s.size() == 2 && (s[0] == '3' || s[0] == '4') && s[1] >= '0' && s[1] <= '7';
}

std::optional<std::string> CheckSequence(std::string_view parameters, char final) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= parameters.size(); ++i) {
    // The loop goes one step past the end to close the last field. Empty parameters thus give one
    // empty field, so fields[0] exists for every final byte, and "0;" gives two.
    if (i == parameters.size() || parameters[i] == ';') {
      fields.push_back(parameters.substr(start, i - start));
      start = i + 1;
    }
  }
  switch (final) {
    case 'J':
      if (parameters != "2") return "an erase other than ESC [2J";
      return std::nullopt;
    case 's':
    case 'u':
      if (!parameters.empty()) return "parameters on a save or restore of the cursor";
      return std::nullopt;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      if (fields.size() != 1 || !NumberIn(fields[0], 1, 80))
        return "a cursor move with a bad count";
      return std::nullopt;
    case 'H':
      if (fields.size() > 2 || !NumberIn(fields[0], 1, console::kRows) ||
          (fields.size() == 2 && !NumberIn(fields[1], 1, console::kColumns))) {
        return "a cursor position off the screen or badly written";
      }
      return std::nullopt;
    case 'm':
      for (std::string_view field : fields) {
        if (!SgrParameter(field)) return "a rendition parameter outside 0, 1, 5, 30-37, 39, 40-47";
      }
      return std::nullopt;
    default:
      return "an escape sequence other than H J A B C D s u m";
  }
}

}  // namespace

std::optional<EncodingProblem> CheckEncoding(std::string_view screen) {
  std::size_t i = 0;
  while (i < screen.size()) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
    // numbers.
    const auto byte = static_cast<std::uint8_t>(screen[i]);
    if (byte == 0x1B) {
      if (i + 1 >= screen.size() || screen[i + 1] != '[') {
        return EncodingProblem{i, "an ESC that does not start a control sequence"};
      }
      // j stops at the first byte that is neither digit nor semicolon, which is taken as the final
      // byte. The scan then resumes after it, so the sequence's own characters are not read as
      // glyphs.
      std::size_t j = i + 2;
      while (j < screen.size() && ((screen[j] >= '0' && screen[j] <= '9') || screen[j] == ';')) ++j;
      if (j >= screen.size()) return EncodingProblem{i, "an unfinished escape sequence"};
      if (auto problem = CheckSequence(screen.substr(i + 2, j - i - 2), screen[j])) {
        return EncodingProblem{i, *problem};
      }
      i = j + 1;
    } else if (byte == '\n' || IsScreenGlyph(byte)) {
      ++i;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", byte);
      return EncodingProblem{i, std::string("the control byte ") + code};
    }
  }
  return std::nullopt;
}

}  // namespace qwc
