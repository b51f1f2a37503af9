/*
 * Turns the text of an artwork file into the cells of a full screen, or reports what is wrong with
 * it and gives nothing back. Parser::Run drives the work: it sorts the lines into header, legend
 * and two layers, then interprets the header fields, merges the layers into cells and checks the
 * result against the rules of its kind. The order matters, because header fields can name legend
 * keys that come later in the file, and the rules for most fields depend on the kind. Errors go to
 * the caller's Diagnostics, and their count decides whether an Art is returned.
 */
#include "compiler/art.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "compiler/encoding.h"
#include "compiler/utf8.h"

namespace qwc {

Art BlankArt(ArtKind kind, int end) {
  Art art;
  art.kind = kind;
  art.end = end;
  // Blanks in kNormalColour match the default clearColour, so Drawn is false for every cell until
  // the caller changes some.
  art.cells.fill(console::Cell{' ', kNormalColour});
  return art;
}

namespace {

// The index is the colour number that goes into the attribute byte, so the order must not change.
// The first eight are also the permitted backgrounds.
constexpr std::string_view kForegrounds[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// Returns a copy, not a view, because callers pass temporaries such as rest.substr(...) and keep
// the result.
std::string Trim(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// Leading blanks stay: a legend key has to be the first character of its line, and a marker such
// as "picture:" counts only when it starts in column 1.
std::string TrimRight(std::string_view s) {
  std::size_t b = s.size();
  while (b > 0 && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(0, b));
}

// Lower case, single blanks, "gray" spelt "grey".
std::string NormaliseColourName(std::string_view s) {
  std::string out;
  for (char c : Trim(s)) {
    // A run of blanks and tabs becomes one blank, so "Light \t GRAY" ends as "light grey". The
    // Trim above means that no blank is left at either end. Header field names and the kind go
    // through here too, which makes them case-insensitive.
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  const std::size_t gray = out.find("gray");
  if (gray != std::string::npos) out.replace(gray, 4, "grey");
  return out;
}

std::optional<int> ColourNumber(std::string_view name) {
  const std::string n = NormaliseColourName(name);
  for (int i = 0; i < 16; ++i) {
    if (n == kForegrounds[i]) return i;
  }
  return std::nullopt;
}

// The text is a view into the file text, which must outlive the line; the number counts from 1 for
// error messages.
struct Line {
  std::string_view text;
  int number;
};

// Serves a single Run: the header, legend, layers and art build up in the members and are not
// reset. The text, source and diagnostics are the caller's and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, ArtKind expected, const SourceRef& source, Diagnostics& d)
      : text_(text), expected_(expected), source_(source), d_(d) {}

  std::optional<Art> Run();

 private:
  void Error(int line, int column, std::string message) {
    d_.Error(source_, line, column, std::move(message));
  }
  static std::vector<Line> SplitLines(std::string_view text);
  bool ReadParts(const std::vector<Line>& lines);
  const std::pair<std::string, int>* Field(const std::string& name) const;
  bool ReadKind();
  bool ReadClear();
  bool ReadEnd();
  bool ReadFinal();
  void FillCells();
  void Header(const Line& line);
  void Legend(const Line& line);
  // One row of a layer: each drawn character with its column, after the checks both share.
  template <typename OnCell>
  void LayerRow(const Line& line, int row, const char* tooManyRows, const char* tooWide,
                OnCell onCell);
  void PictureRow(const Line& line, int row);
  void ColourRow(const Line& line, int row);
  void CheckShape();
  // The file position of a cell: the picture layer's if the cell has a glyph, else the colours'.
  std::pair<int, int> PositionOf(int row, int column) const;

  std::string_view text_;
  ArtKind expected_;
  const SourceRef& source_;
  Diagnostics& d_;
  // The caller's Diagnostics may already hold entries from earlier work, so Run compares against
  // this count and not against zero.
  std::size_t errorsAtStart_ = 0;

  std::map<std::string, std::pair<std::string, int>> header_;  // name -> value, line
  std::map<char, std::uint8_t> legend_;
  std::string kindName_;
  // Both layers are stored row by row, with index (row - 1) * kColumns + column - 1; with 80
  // columns, row 2, column 1 is index 80. A 0 means that the layer has nothing at that cell, which
  // FillCells, PositionOf and CheckShape rely on.
  std::array<std::uint8_t, console::kColumns * console::kRows> glyphs_{};
  std::array<char, console::kColumns * console::kRows> keys_{};
  Art art_;
};

void Parser::Header(const Line& line) {
  const std::string t = Trim(line.text);
  if (t.empty() || t[0] == '#') return;
  // Only the first colon separates, so "clear: :" gives the value ":", which can be a legend key.
  const std::size_t colon = t.find(':');
  if (colon == std::string::npos) {
    Error(line.number, 1, "expected a header line \"name: value\", \"legend:\" or a # comment");
    return;
  }
  const std::string name = NormaliseColourName(t.substr(0, colon));
  const std::string value = Trim(std::string_view(t).substr(colon + 1));
  if (name != "kind" && name != "clear" && name != "end" && name != "final") {
    Error(line.number, 1, "unknown header field \"" + name + "\" (kind, clear, end, final)");
    return;
  }
  if (header_.count(name)) {
    Error(line.number, 1, "\"" + name + "\" is given twice");
    return;
  }
  // The value is kept as written, apart from the trimmed ends, since legend keys are
  // case-sensitive. Its line number is kept for errors found later, when the field is interpreted.
  header_[name] = {value, line.number};
}

void Parser::Legend(const Line& line) {
  const std::string t = TrimRight(line.text);
  if (Trim(t).empty()) return;
  // The line is not trimmed on the left, so an indented entry fails the check below. There are no
  // comments in the legend: '#' is an ordinary key here. Bytes of 0x80 and up fail whether char is
  // signed or not, being either negative or above '~'.
  const char key = t[0];
  if (key <= ' ' || key > '~') {
    Error(line.number, 1, "a legend key is one printable ASCII character other than blank");
    return;
  }
  std::size_t at = 1;
  while (at < t.size() && t[at] == ' ') ++at;
  if (at >= t.size() || t[at] != '=') {
    Error(line.number, static_cast<int>(at) + 1,
          "expected \"<key> = <foreground> on <background>[, blink]\"");
    return;
  }
  std::size_t value = at + 1;
  while (value < t.size() && t[value] == ' ') ++value;
  const int valueColumn = static_cast<int>(value) + 1;
  std::string rest = Trim(std::string_view(t).substr(at + 1));
  bool blink = false;
  const std::size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    if (NormaliseColourName(rest.substr(comma + 1)) != "blink") {
      Error(line.number, static_cast<int>(t.find(',')) + 1,
            "only \", blink\" may follow the colours");
      return;
    }
    blink = true;
    rest = Trim(rest.substr(0, comma));
  }
  const std::string lowered = NormaliseColourName(rest);
  // Normalising has reduced the blanks around "on" to one each, so the fixed four-character search
  // also finds "white   on   blue".
  const std::size_t on = lowered.find(" on ");
  if (on == std::string::npos) {
    Error(line.number, valueColumn, "expected \"<foreground> on <background>\"");
    return;
  }
  const std::optional<int> fg = ColourNumber(lowered.substr(0, on));
  const std::optional<int> bg = ColourNumber(lowered.substr(on + 4));
  if (!fg) {
    Error(line.number, valueColumn, "unknown foreground colour \"" + lowered.substr(0, on) + "\"");
    return;
  }
  // The background has only bits 4 to 6. Colour 8, dark grey, would shift to 0x80 and be taken for
  // blink.
  if (!bg || *bg > 7) {
    Error(line.number, valueColumn,
          "background \"" + lowered.substr(on + 4) +
              "\" is not one of black, blue, green, cyan, red, magenta, brown, light grey");
    return;
  }
  if (legend_.count(key)) {
    Error(line.number, 1, std::string("legend key '") + key + "' is given twice");
    return;
  }
  // Foreground in the low four bits, background above it, blink in the top bit: "white on blue,
  // blink" is 15 | (1 << 4) | 0x80 = 0x9F.
  legend_[key] = static_cast<std::uint8_t>(*fg | (*bg << 4) | (blink ? 0x80 : 0));
}

template <typename OnCell>
void Parser::LayerRow(const Line& line, int row, const char* tooManyRows, const char* tooWide,
                      OnCell onCell) {
  std::size_t at = 0;
  int column = 0;
  while (at < line.text.size()) {
    // Columns count decoded characters, not bytes, so a two-byte UTF-8 character still fills one
    // cell and the two layers line up.
    ++column;
    const Decoded d = DecodeUtf8(line.text, at);
    // Decoding has to stop here: a length of 0 would leave the position unchanged and the loop
    // would never end.
    if (d.length == 0) {
      Error(line.number, column, "bytes that are not UTF-8");
      return;
    }
    at += d.length;
    // Blanks are skipped before the size checks, so trailing blanks past column 80 and empty lines
    // after row 25 are accepted. For other characters those checks keep the array index in onCell
    // within bounds.
    if (d.character == ' ') continue;
    if (row > console::kRows) {
      Error(line.number, column, tooManyRows);
      return;
    }
    if (column > console::kColumns) {
      Error(line.number, column, tooWide);
      return;
    }
    onCell(column, d.character);
  }
}

void Parser::PictureRow(const Line& line, int row) {
  LayerRow(line, row, "the picture has more than 25 rows", "the row is wider than 80 columns",
           [&](int column, char32_t character) {
             // Returning from this callback skips only the one character; LayerRow goes on, so
             // several bad characters in a row are each reported.
             if (character == '\t') {
               Error(line.number, column, "a tab; use blanks");
               return;
             }
             const std::optional<std::uint8_t> glyph = ScreenGlyph(character);
             if (!glyph) {
               Error(
                   line.number, column,
                   "the character " + DescribeCharacter(character) + " has no code page 437 form");
               return;
             }
             glyphs_[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)] = *glyph;
           });
}

void Parser::ColourRow(const Line& line, int row) {
  LayerRow(line, row, "the colour layer has more than 25 rows",
           "the colour row is wider than 80 columns", [&](int column, char32_t character) {
             // The range test comes first because the cast to char could otherwise turn a wide
             // character into a valid key. A tab is caught by the lookup, as no legend key is a
             // tab.
             if (character > '~' || !legend_.count(static_cast<char>(character))) {
               Error(line.number, column,
                     "colour key " + DescribeCharacter(character) + " is not in the legend");
               return;
             }
             keys_[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)] =
                 static_cast<char>(character);
           });
}

std::pair<int, int> Parser::PositionOf(int row, int column) const {
  const std::size_t i = static_cast<std::size_t>((row - 1) * console::kColumns + column - 1);
  if (glyphs_[i] != 0 || art_.coloursLine == 0) return {art_.pictureLine + row - 1, column};
  return {art_.coloursLine + row - 1, column};
}

std::vector<Line> Parser::SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(Line{text.substr(start, end - start), number++});
    // A line feed at the end of the text does not produce an extra empty line, but empty lines in
    // between are kept, since each counts as a row of a layer.
    start = end + 1;
  }
  return lines;
}

// The header, the legend and the two layers, each line into its part.
bool Parser::ReadParts(const std::vector<Line>& lines) {
  enum class Part { kHeader, kLegend, kPicture, kColours } part = Part::kHeader;
  int pictureRows = 0;
  int colourRows = 0;
  for (const Line& line : lines) {
    const std::string marker = TrimRight(line.text);
    // The parts only move forward, and the legend may be left out. Inside the picture, "legend:"
    // or a second "picture:" is artwork; only "colours:" ends it. After that every line is a
    // colour row.
    if (part != Part::kColours && part != Part::kPicture && marker == "picture:") {
      part = Part::kPicture;
      art_.pictureLine = line.number + 1;
    } else if (part == Part::kHeader && marker == "legend:") {
      part = Part::kLegend;
    } else if (part == Part::kPicture && marker == "colours:") {
      part = Part::kColours;
      art_.coloursLine = line.number + 1;
    } else if (part == Part::kHeader) {
      Header(line);
    } else if (part == Part::kLegend) {
      Legend(line);
    } else if (part == Part::kPicture) {
      PictureRow(line, ++pictureRows);
    } else {
      ColourRow(line, ++colourRows);
    }
  }
  // True means only that all the required parts were present. Errors within lines do not stop the
  // reading, so one run can report many of them; Run catches them by the count.
  if (part == Part::kColours) return true;
  Error(lines.empty() ? 1 : lines.back().number, 0,
        part == Part::kPicture ? "no \"colours:\" line after the picture"
                               : "no \"picture:\" line (and \"colours:\" after the picture)");
  return false;
}

const std::pair<std::string, int>* Parser::Field(const std::string& name) const {
  auto it = header_.find(name);
  return it == header_.end() ? nullptr : &it->second;
}

bool Parser::ReadKind() {
  const auto* kind = Field("kind");
  if (!kind) {
    Error(1, 0, "no \"kind:\" in the header (framed, picture, advert or intro)");
    return false;
  }
  kindName_ = NormaliseColourName(kind->first);
  bool known = false;
  for (const ArtRules& rules : kArtRules) {
    // Sets the kind that RulesOf uses in the later steps, so ReadKind has to run before ReadClear,
    // ReadEnd and ReadFinal.
    if (kindName_ == rules.name) art_.kind = rules.kind, known = true;
  }
  if (!known) {
    Error(kind->second, 0, "unknown kind \"" + kind->first + "\" (framed, picture, advert, intro)");
    return false;
  }
  if (art_.kind != expected_) {
    Error(kind->second, 0,
          "the file says kind: " + kindName_ + ", but this Screen is drawn as kind " +
              std::string(ArtKindName(expected_)));
    return false;
  }
  return true;
}

bool Parser::ReadClear() {
  const ArtRules& rules = RulesOf(art_.kind);
  const auto* clear = Field("clear");
  if (!clear) {
    Error(1, 0, "no \"clear:\" in the header (a legend key, or none)");
    return false;
  }
  if (NormaliseColourName(clear->first) == "none") {
    if (!rules.clearNone) {
      Error(clear->second, 0,
            "a " + kindName_ + " screen is cleared in colours of its own: give a legend key");
      return false;
    }
    art_.clearNone = true;
    art_.clearColour = kNormalColour;  // the colours in force: normal after a menu
    return true;
  }
  // The legend is complete by now, although it follows the header in the file. "none" cannot clash
  // with a key, because a key is a single character.
  if (clear->first.size() != 1 || !legend_.count(clear->first[0])) {
    Error(clear->second, 0, "clear: \"" + clear->first + "\" is not a legend key");
    return false;
  }
  art_.clearColour = legend_[clear->first[0]];
  if (rules.clearNormalOnly && art_.clearColour != kNormalColour) {
    Error(clear->second, 0,
          "the " + kindName_ + " is cleared in normal colours (light grey on black)");
    return false;
  }
  return true;
}

bool Parser::ReadEnd() {
  const ArtRules& rules = RulesOf(art_.kind);
  const int low = rules.lowestEnd;
  const int high = rules.highestEnd;
  const auto* end = Field("end");
  // The lowest permitted row is the default where the kind lets "end:" be left out.
  art_.end = low;
  if (!end) {
    if (rules.endOptional) return true;
    Error(1, 0, "no \"end:\" in the header (the row the cursor is left in)");
    return false;
  }
  const std::string& v = end->first;
  // At most two digits reach std::stoi, so it can neither throw nor overflow. Anything else
  // becomes row 0, which the message then reports with the text as given.
  const bool digits = !v.empty() && v.size() <= 2 &&
                      std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int row = digits ? std::stoi(v) : 0;
  if (row < low || row > high) {
    Error(end->second, 0,
          "end: " + v + " is not allowed for kind " + kindName_ +
              (low == high ? " (it must be " + std::to_string(low) + ")"
                           : " (" + std::to_string(low) + " to " + std::to_string(high) + ")"));
    return false;
  }
  art_.end = row;
  return true;
}

bool Parser::ReadFinal() {
  const auto* final = Field("final");
  if (!final) return true;
  const std::string v = NormaliseColourName(final->first);
  if (v == "keep") {
    if (!RulesOf(art_.kind).finalKeep) {
      Error(final->second, 0, "final: keep is for advertisements only");
      return false;
    }
    art_.finalKeep = true;
  } else if (v != "normal") {
    Error(final->second, 0, "final: is normal or keep");
    return false;
  }
  return true;
}

void Parser::FillCells() {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * console::kColumns + column - 1);
      console::Cell& cell = art_.At(row, column);
      cell.glyph = glyphs_[i] != 0 ? glyphs_[i] : ' ';
      // ColourRow stored only keys found in the legend, so this lookup never inserts an entry. A
      // cell without a key takes the clear colour, and one with a key but no glyph becomes a blank
      // in that key's colour.
      cell.colour = keys_[i] != 0 ? legend_[keys_[i]] : art_.clearColour;
    }
  }
}

std::optional<Art> Parser::Run() {
  errorsAtStart_ = d_.Count();
  const std::vector<Line> lines = SplitLines(text_);
  for (const Line& line : lines) {
    // Checked before any parsing, as Trim and TrimRight do not remove a carriage return and it
    // would end up in markers, values and rows.
    const std::size_t cr = line.text.find('\r');
    if (cr != std::string_view::npos) {
      Error(line.number, static_cast<int>(cr) + 1,
            "a carriage return; save the file with line feeds only");
      return std::nullopt;
    }
  }
  // The first step that fails ends the chain, as later steps need what it would have set.
  if (!ReadParts(lines) || !ReadKind() || !ReadClear() || !ReadEnd() || !ReadFinal()) {
    return std::nullopt;
  }
  // Stops on errors from single header, legend or layer lines, which the steps above do not return
  // as failures.
  if (d_.Count() != errorsAtStart_) return std::nullopt;
  FillCells();
  CheckShape();
  if (d_.Count() != errorsAtStart_) return std::nullopt;
  return art_;
}

// Needs the cells from FillCells, because Drawn compares them with the clear colour. It stops at
// the first offending cell, so one misplaced block does not give an error for each of its cells.
void Parser::CheckShape() {
  const ArtRules& rules = RulesOf(art_.kind);
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * console::kColumns + column - 1);
      // Tests the key itself, ahead of Drawn: a blank whose key happens to give the clear colour
      // is not drawn, but it still asks for a rendition.
      if (art_.clearNone && rules.noRenditionWhenNone && keys_[i] != 0) {
        Error(art_.coloursLine + row - 1, column,
              "with clear: none an advertisement is drawn with no rendition at all: the colour "
              "layer must be blank");
        return;
      }
      if (!art_.Drawn(row, column)) continue;
      const auto [line, col] = PositionOf(row, column);
      if (row < rules.firstRow || row > rules.lastRow) {
        Error(line, col,
              "a " + kindName_ + " screen draws only rows " + std::to_string(rules.firstRow) +
                  " to " + std::to_string(rules.lastRow) + " (this cell is in row " +
                  std::to_string(row) + ")");
        return;
      }
      if (row == console::kRows && column == console::kColumns) {
        Error(line, col, "nothing may be drawn in row 25, column 80 (it would scroll the screen)");
        return;
      }
      if (rules.rowOneEmptyAtEnd25 && art_.end == 25 && row == 1) {
        Error(line, col,
              "an advertisement with end: 25 keeps row 1 empty (the line feed after it scrolls "
              "that row away)");
        return;
      }
    }
  }
}

}  // namespace

std::optional<Art> ParseArt(std::string_view text, ArtKind expected, const SourceRef& source,
                            Diagnostics& diagnostics) {
  Parser parser(text, expected, source, diagnostics);
  return parser.Run();
}

}  // namespace qwc
