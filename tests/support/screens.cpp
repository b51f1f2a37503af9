/*
 * Compares 25 by 80 character screens cell by cell, explains differences as text, and reads and
 * writes the golden form of a screen. A SeenAt function, asked by 1-based row and column, is what
 * the comparing and writing code reads, so that a ScreenModel (through SeenInModel) and any other
 * source of cells go the same way. SameScreen and ShowsGolden collect differing cells in a Report,
 * and only on failure turn what was seen into a Golden, so that both sides can be drawn alike.
 * GoldenText writes the layers in the order in which LoadGolden reads them after its args and keys
 * lines.
 */
#include "support/screens.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/cp437.h"

namespace testing_support {

namespace {

constexpr int kRows = console::kRows;
constexpr int kColumns = console::kColumns;
constexpr int kListed = 20;  // differing cells listed one by one; the rest are counted
// Writes a colour as its digit by index and, through HexValue, reads it back; only lower-case
// digits count.
constexpr char kHex[] = "0123456789abcdef";

std::string Utf8(char32_t c) {
  std::string out;
  console::AppendUtf8(out, c);
  return out;
}

std::string CodePoint(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// A blank is drawn as a space but keeps its own code point in the text, so that two kinds of blank
// can be told apart. A negative foreground, which HexValue gives for the "." of a golden blank, is
// shown as "." again.
std::string Describe(const SeenCell& cell) {
  const char32_t shown = IsBlankCharacter(cell.character) ? U' ' : cell.character;
  std::ostringstream out;
  out << "'" << Utf8(shown) << "' " << CodePoint(cell.character) << " fg "
      << (cell.foreground < 0 ? '.' : kHex[cell.foreground & 15]) << " bg "
      << kHex[cell.background & 7] << (cell.blink ? " blinking" : "");
  return out.str();
}

// SameScreen compares stored cells and not their looks, so its messages give the raw bytes beside
// the description.
std::string CellBytes(console::Cell cell) {
  char text[32];
  std::snprintf(text, sizeof text, " (glyph %02x colour %02x)", cell.glyph, cell.colour);
  return text;
}

// 25 rows, each framed so that blanks at its ends show, rows in `marked` flagged with "*".
std::string Picture(const std::function<std::u32string(int)>& row,
                    const std::vector<bool>& marked) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    char number[8];
    std::snprintf(number, sizeof number, "%c%2d |", marked[static_cast<std::size_t>(r)] ? '*' : ' ',
                  r);
    out += number;
    for (char32_t c : row(r)) out += Utf8(IsBlankCharacter(c) ? U' ' : c);
    out += "|\n";
  }
  return out;
}

// Both pictures, then the cells that differ.
struct Report {
  // One entry more than there are rows, so that 1-based row numbers index it directly; entry 0
  // stays unused.
  std::vector<bool> rows = std::vector<bool>(kRows + 1, false);
  std::vector<std::string> cells;
  int count = 0;

  void Add(int row, int column, const std::string& want, const std::string& got) {
    rows[static_cast<std::size_t>(row)] = true;
    // The count goes on rising after the list is full: 23 differing cells give 20 lines and "...
    // and 3 more".
    if (count++ < kListed) {
      cells.push_back("row " + std::to_string(row) + " column " + std::to_string(column) +
                      ": want " + want + ", got " + got);
    }
  }
  // Both pictures; the colour layers of the marked rows whose colours differ; the cells.
  std::string Text(const Golden& want, const Golden& got) const {
    // Picture asks for rows from 1, the layers count from 0. The inner function refers to the
    // Golden itself, which must outlive it, as both arguments of Text do.
    auto text = [](const Golden& g) {
      return [&g](int r) { return g.text[static_cast<std::size_t>(r - 1)]; };
    };
    std::string out = "\nwant:\n" + Picture(text(want), rows) + "got:\n" + Picture(text(got), rows);
    for (int r = 1; r <= kRows; ++r) {
      const auto i = static_cast<std::size_t>(r - 1);
      // An unmarked row can still have unequal layers: ShowsGolden ignores blinking under a blank,
      // so a golden "c" there matches a seen "4". Such rows are passed over.
      if (!rows[static_cast<std::size_t>(r)]) continue;
      char number[8];
      std::snprintf(number, sizeof number, "%2d", r);
      if (want.foreground[i] != got.foreground[i]) {
        out += std::string("row ") + number + " foreground, want |" + want.foreground[i] +
               "|\n                    got |" + got.foreground[i] + "|\n";
      }
      if (want.background[i] != got.background[i]) {
        out += std::string("row ") + number + " background, want |" + want.background[i] +
               "|\n                    got |" + got.background[i] + "|\n";
      }
    }
    for (const std::string& cell : cells) out += cell + "\n";
    if (count > kListed) out += "... and " + std::to_string(count - kListed) + " more\n";
    out += std::to_string(count) + " cells differ\n";
    return out;
  }
};

// Takes off one carriage return, for files with CRLF line ends, and leaves spaces alone: trailing
// blanks belong to the 80 columns.
std::string Trim(const std::string& line) {
  std::string out = line;
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

// The first byte of a character tells how many follow. For E2 96 88 two follow, the mask is 0x3F
// >> 2 = 0x0F, and c goes from 0x2 to 0x96 to 0x2588. On failure ok is false and what was decoded
// so far is returned.
std::u32string DecodeUtf8(const std::string& s, bool& ok) {
  std::u32string out;
  ok = true;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    // Refuses a continuation byte where a character should start, and a character whose last byte
    // would lie past the end of the string.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
      ok = false;
      return out;
    }
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Any white space separates, a carriage return too, so these lines need no Trim. A blank line
// gives an empty list, which callers must rule out before they look at words[0].
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Gives -1 for anything but a digit of kHex, "." included; the search stops before the string's
// closing zero.
int HexValue(char c) {
  const char* at = std::find(kHex, kHex + 16, c);
  return at == kHex + 16 ? -1 : static_cast<int>(at - kHex);
}

// Reads a layer of 25 rows of 80 cells after its heading line.
bool ReadLayer(std::istream& in, const std::string& heading, std::array<std::string, 25>& layer,
               std::string& error) {
  std::string line;
  if (!std::getline(in, line) || Trim(line) != heading) {
    error = "expected the line \"" + heading + "\"";
    return false;
  }
  for (int r = 0; r < kRows; ++r) {
    if (!std::getline(in, line) || Trim(line).size() != kColumns) {
      error = heading + " row " + std::to_string(r + 1) + ": not 80 characters";
      return false;
    }
    layer[static_cast<std::size_t>(r)] = Trim(line);
    for (char c : layer[static_cast<std::size_t>(r)]) {
      // Only the foreground may have ".", since a blank cell shows no foreground but still has a
      // background.
      if (HexValue(c) < 0 && !(c == '.' && heading == "foreground")) {
        error = heading + " row " + std::to_string(r + 1) + ": '" + std::string(1, c) +
                "' is no colour";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

::testing::AssertionResult SameScreen(const console::ScreenModel& want,
                                      const console::ScreenModel& got, bool cursor) {
  // The strict comparison: cells must be equal as stored, even where a viewer would see no
  // difference. The cursor counts only if the caller asks for it.
  const SeenAt a = SeenInModel(want), b = SeenInModel(got);
  Report report;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const console::Cell x = console::CellAt(want, row, column);
      const console::Cell y = console::CellAt(got, row, column);
      if (x == y) continue;
      report.Add(row, column, Describe(a(row, column)) + CellBytes(x),
                 Describe(b(row, column)) + CellBytes(y));
    }
  }
  const bool cursorDiffers = cursor && (want.row != got.row || want.column != got.column);
  if (report.count == 0 && !cursorDiffers) return ::testing::AssertionSuccess();
  std::string text = report.Text(GoldenOf(a, want.row, want.column, "want"),
                                 GoldenOf(b, got.row, got.column, "got"));
  if (cursorDiffers) {
    text += "cursor: want " + std::to_string(want.row) + "," + std::to_string(want.column) +
            ", got " + std::to_string(got.row) + "," + std::to_string(got.column) + "\n";
  }
  return ::testing::AssertionFailure() << text;
}

// The function returned refers to the model, which must outlive it. The colour byte holds the
// foreground in its low four bits, the background in the next three and blinking in the top one:
// 0x9E is foreground 14 on background 1, blinking.
SeenAt SeenInModel(const console::ScreenModel& model) {
  return [&model](int row, int column) {
    const console::Cell cell = console::CellAt(model, row, column);
    return SeenCell{console::kCp437ToUnicode[cell.glyph], cell.colour & 15, (cell.colour >> 4) & 7,
                    (cell.colour & 0x80) != 0};
  };
}

std::vector<std::string> GoldenFiles() {
  std::vector<std::string> files;
  const std::filesystem::path folder = std::filesystem::path(QW_SOURCE_DIR) / "tests" / "golden";
  std::error_code error;
  // A folder that cannot be opened gives an empty list and no exception. The iterator promises no
  // order, hence the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each part is read from where the last one ended, so the order is fixed: comments, args, keys,
// text, foreground, background, cursor. The first part that does not fit ends the reading, with
// the reason in error.
std::optional<Golden> LoadGolden(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  Golden golden;
  golden.file = path;
  std::string line;
  // The condition does all the work: the first line that is neither empty nor a comment is left in
  // line for the check below.
  while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
  }
  std::vector<std::string> words = Words(line);
  if (words.empty() || words[0] != "args") {
    error = path + ": expected \"args ...\" after the comments";
    return std::nullopt;
  }
  golden.args.assign(words.begin() + 1, words.end());
  // The file lists only the arguments; the program's name goes in front, where a command line has
  // it.
  golden.args.insert(golden.args.begin(), "quillwire");
  if (!std::getline(in, line) || (words = Words(line)).empty() || words[0] != "keys") {
    error = path + ": expected \"keys ...\"";
    return std::nullopt;
  }
  golden.keys.assign(words.begin() + 1, words.end());
  if (!std::getline(in, line) || Trim(line) != "text") {
    error = path + ": expected the line \"text\"";
    return std::nullopt;
  }
  for (int r = 0; r < kRows; ++r) {
    // Stays false when no line is left, so a missing row is reported like a badly encoded one. The
    // size checked next is in characters, not bytes.
    bool ok = false;
    if (std::getline(in, line))
      golden.text[static_cast<std::size_t>(r)] = DecodeUtf8(Trim(line), ok);
    if (!ok || golden.text[static_cast<std::size_t>(r)].size() != kColumns) {
      error = path + ": text row " + std::to_string(r + 1) + " is not 80 characters of UTF-8";
      return std::nullopt;
    }
  }
  if (!ReadLayer(in, "foreground", golden.foreground, error) ||
      !ReadLayer(in, "background", golden.background, error)) {
    error = path + ": " + error;
    return std::nullopt;
  }
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      // Keeps text and foreground in step, so that in a loaded Golden a foreground of -1 belongs
      // to a blank and nothing else.
      if ((golden.foreground[r][c] == '.') != IsBlankCharacter(golden.text[r][c])) {
        error = path + ": foreground row " + std::to_string(r + 1) + " column " +
                std::to_string(c + 1) + ": \".\" marks a blank, and only a blank";
        return std::nullopt;
      }
    }
  }
  if (!std::getline(in, line) || (words = Words(line)).size() != 3 || words[0] != "cursor") {
    error = path + ": expected \"cursor ROW COLUMN\"";
    return std::nullopt;
  }
  golden.cursorRow = std::atoi(words[1].c_str());
  golden.cursorColumn = std::atoi(words[2].c_str());
  return golden;
}

// The extended keys begin with a zero byte, so their strings are built with a length; a plain
// literal would end there. A name of one character stands for itself, and an unknown longer name
// gives an empty string.
std::string KeyBytes(const std::string& name) {
  static const std::pair<const char*, std::string> kNamed[] = {
      {"F1", std::string("\0\x3b", 2)},
      {"F2", std::string("\0\x3c", 2)},
      {"Home", std::string("\0\x47", 2)},
      {"PgUp", std::string("\0\x49", 2)},
      {"End", std::string("\0\x4f", 2)},
      {"PgDn", std::string("\0\x51", 2)},
      {"Esc", "\x1b"},
      {"Enter", "\r"},
  };
  for (const auto& [key, bytes] : kNamed) {
    if (name == key) return bytes;
  }
  return name.size() == 1 ? name : std::string();
}

// The second value is true for a name not in the table, which is then text to type as it stands:
// "PgUp" gives PPage and false, "a" gives "a" and true.
std::pair<std::string, bool> TmuxKey(const std::string& name) {
  static const std::pair<const char*, const char*> kNamed[] = {
      {"F1", "F1"},   {"F2", "F2"},      {"Home", "Home"},  {"PgUp", "PPage"},
      {"End", "End"}, {"PgDn", "NPage"}, {"Esc", "Escape"}, {"Enter", "Enter"},
  };
  for (const auto& [key, tmux] : kNamed) {
    if (name == key) return {tmux, false};
  }
  return {name, true};
}

::testing::AssertionResult ShowsGolden(const Golden& golden, const SeenAt& seen, int cursorRow,
                                       int cursorColumn) {
  Report report;
  for (int row = 1; row <= kRows; ++row) {
    const auto r = static_cast<std::size_t>(row - 1);
    for (int column = 1; column <= kColumns; ++column) {
      const auto c = static_cast<std::size_t>(column - 1);
      const SeenCell got = seen(row, column);
      // A background digit above 7 means blinking over the colour in its low three bits: "c" is
      // 12, so background 4, blinking.
      SeenCell want{golden.text[r][c], HexValue(golden.foreground[r][c]),
                    HexValue(golden.background[r][c]) & 7, HexValue(golden.background[r][c]) > 7};
      // Two blanks match whichever blank characters they are and whatever their foreground and
      // blinking; the background must still agree. A blank against a visible character fails on
      // the character, so the -1 of a golden blank is never compared as a colour.
      const bool blank = IsBlankCharacter(want.character) && IsBlankCharacter(got.character);
      const bool same = (blank || want.character == got.character) &&
                        want.background == got.background &&
                        (blank || (want.foreground == got.foreground && want.blink == got.blink));
      if (!same) report.Add(row, column, Describe(want), Describe(got));
    }
  }
  const bool cursorDiffers = cursorRow != golden.cursorRow || cursorColumn != golden.cursorColumn;
  if (report.count == 0 && !cursorDiffers) return ::testing::AssertionSuccess();
  std::string text =
      golden.file + report.Text(golden, GoldenOf(seen, cursorRow, cursorColumn, "got"));
  if (cursorDiffers) {
    text += "cursor: want " + std::to_string(golden.cursorRow) + "," +
            std::to_string(golden.cursorColumn) + ", got " + std::to_string(cursorRow) + "," +
            std::to_string(cursorColumn) + "\n";
  }
  return ::testing::AssertionFailure() << text;
}

// Puts cells into the form a loaded Golden has: blanks become spaces with foreground ".", and
// blinking adds 8 to the background digit except under a blank. The args and keys stay empty.
Golden GoldenOf(const SeenAt& seen, int cursorRow, int cursorColumn, const std::string& name) {
  Golden golden;
  golden.file = name;
  for (int row = 1; row <= kRows; ++row) {
    const auto r = static_cast<std::size_t>(row - 1);
    for (int column = 1; column <= kColumns; ++column) {
      const SeenCell cell = seen(row, column);
      const bool blank = IsBlankCharacter(cell.character);
      golden.text[r] += blank ? U' ' : cell.character;
      golden.foreground[r] += blank ? '.' : kHex[cell.foreground & 15];
      golden.background[r] += kHex[(cell.background & 7) + (cell.blink && !blank ? 8 : 0)];
    }
  }
  golden.cursorRow = cursorRow;
  golden.cursorColumn = cursorColumn;
  return golden;
}

// Encodes cells just as GoldenOf does, and the two must stay alike. The three layers grow side by
// side in one pass and are joined at the end.
std::string GoldenText(const SeenAt& seen, int cursorRow, int cursorColumn) {
  std::string text = "text\n", foreground = "foreground\n", background = "background\n";
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const SeenCell cell = seen(row, column);
      const bool blank = IsBlankCharacter(cell.character);
      text += Utf8(blank ? U' ' : cell.character);
      foreground += blank ? '.' : kHex[cell.foreground & 15];
      background += kHex[(cell.background & 7) + (cell.blink && !blank ? 8 : 0)];
    }
    text += '\n';
    foreground += '\n';
    background += '\n';
  }
  return text + foreground + background + "cursor " + std::to_string(cursorRow) + " " +
         std::to_string(cursorColumn) + "\n";
}

// Built from the system's iconv and not from the console's own table, so it can serve as a second
// opinion on that table. Empty when iconv has no such conversion.
std::map<char32_t, std::uint8_t> SystemCodePage437() {
  std::map<char32_t, std::uint8_t> page;
  iconv_t convert = iconv_open("UTF-32LE", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) return page;
  // The control bytes, 0x7F among them, are left out: iconv turns them into control characters,
  // where the PC's screen has pictures.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = 4;
    // Accepts a byte only if it converted exactly and filled all four bytes of output.
    if (iconv(convert, &inAt, &inLeft, &outAt, &outLeft) == 0 && outLeft == 0) {
      // The lowest byte comes first in UTF-32LE. The last one is widened before its shift, so that
      // it cannot run into the sign bit of an int.
      const char32_t c =
          out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
      page[c] = static_cast<std::uint8_t>(byte);
    }
  }
  iconv_close(convert);
  return page;
}

// Cuts output so that each escape sequence is one piece and every other byte a piece of its own.
// The pieces are views into bytes, whose storage must outlive them.
std::vector<std::string_view> OutputPieces(std::string_view bytes) {
  std::vector<std::size_t> ends;
  console::ScreenModel scratch;
  auto note = [](void* context, const console::ScreenModel&, std::size_t end) {
    static_cast<std::vector<std::size_t>*>(context)->push_back(end);
  };
  // Run only to learn where each sequence ends, so that the cutting follows the console's own
  // reading of them; the scratch screen is thrown away.
  console::Interpret(scratch, bytes, console::SequenceHook{note, &ends});
  std::vector<std::string_view> pieces;
  std::size_t next = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    // For "A", ESC [0m and "B", ends holds 5, and the pieces are bytes 0 to 1, 1 to 5 and 5 to 6.
    // An escape with no end left to use becomes a piece of one byte, so the loop always moves on.
    const std::size_t end = bytes[at] == '\x1b' && next < ends.size() ? ends[next++] : at + 1;
    pieces.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return pieces;
}

}  // namespace testing_support
