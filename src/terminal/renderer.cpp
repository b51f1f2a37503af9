// Frames for the terminal: the model diffed against what the terminal shows.
#include "terminal/renderer.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "terminal/pen.h"
#include "terminal/seven_bit.h"

namespace terminal::render {

using console::AppendUtf8;
using console::Cell;
using console::CellAt;
using console::kColumns;
using console::kCp437ToUnicode;
using console::kRows;
using console::ScreenModel;

namespace {

void AppendNumber(std::string& out, int number) {
  out += std::to_string(number);
}

// The control-code glyphs (faces, card suits, arrows, notes...) are symbols that some terminals
// draw two columns wide; after one, the next cell is reached by an explicit move.
bool MayBeWide(std::uint8_t glyph) {
  return (glyph >= 0x01 && glyph <= 0x1F) || glyph == 0x7F;
}

// One byte of UTF-8, and the same character in code page 437.
bool PlainAscii(std::uint8_t glyph) {
  return glyph >= 0x20 && glyph <= 0x7E;
}

void MoveTo(std::string& out, int row, int column, const Options& options) {
  out += "\x1b[";
  AppendNumber(out, row + options.top);
  if (column + options.left != 1) {
    out += ';';
    AppendNumber(out, column + options.left);
  }
  out += 'H';
}

// A cell that shows no glyph: its foreground colour is never seen.
bool IsBlank(const Cell& cell) {
  return kCp437ToUnicode[cell.glyph] == U' ';
}

// True when the terminal shows the two cells alike: the same glyph in the same colours, or two
// blanks on the same background with the same blink.
bool LooksAlike(const Cell& a, const Cell& b) {
  if (IsBlank(a) && IsBlank(b)) return (a.colour & 0xF0) == (b.colour & 0xF0);
  return a == b;
}

// The colour byte to draw the cell with: a blank keeps the pen's foreground.
std::uint8_t PenFor(const Cell& cell, int pen) {
  if (pen < 0 || !IsBlank(cell)) return cell.colour;
  return static_cast<std::uint8_t>((cell.colour & 0xF0) | (pen & 0x0F));
}

// The bytes that erase the rest of the row from this column, in the pen's background, or empty
// when that is no shorter than writing the cells. EL (ESC [ K) where the screen's right edge is
// the terminal's; ECH (ESC [ n X) on a wider terminal, which must keep the margin beside it.
std::string EraseToTheEnd(const ScreenModel& model, int row, int column, const Options& options) {
  const Cell cell = CellAt(model, row, column);
  if (!IsBlank(cell) || (cell.colour & 0x80) != 0) return {};
  for (int c = column + 1; c <= kColumns; ++c) {
    if (!LooksAlike(CellAt(model, row, c), cell)) return {};
  }
  const int count = kColumns - column + 1;
  std::string erase;
  if (options.eraseToRowEnd) {
    erase = "\x1b[K";
  } else if (options.eraseCells) {
    erase = "\x1b[" + std::to_string(count) + "X";
  }
  if (erase.empty() || static_cast<int>(erase.size()) >= count) return {};
  return erase;
}

// One glyph: UTF-8, or where the terminal takes no UTF-8 the byte of its own 8-bit set, a frame
// line through its line drawing (where it has one) and anything else as its ASCII form.
void AppendGlyph(std::string& out, FrontBuffer& front, std::uint8_t glyph, const Options& options) {
  if (!options.sevenBit) {
    AppendUtf8(out, kCp437ToUnicode[glyph]);
    return;
  }
  const std::uint8_t own = options.charset != nullptr ? options.charset->byteOfGlyph[glyph] : 0;
  const char line = own != 0 || options.enterLineDrawing.empty()
                        ? 0
                        : TerminalLineCharacter(options.lineDrawing, LineDrawingForm(glyph));
  if (line != 0) {
    if (!front.lineDrawingOn) out += options.enterLineDrawing;
    front.lineDrawingOn = true;
    out += line;
    return;
  }
  if (front.lineDrawingOn) out += options.exitLineDrawing;
  front.lineDrawingOn = false;
  out += own != 0 ? static_cast<char>(own) : AsciiForm(glyph);
}

// How many cells after this one, already written, the terminal may be told to repeat it over
// (REP, ESC [ n b), or 0 where writing them is no longer: the like cells that follow on the
// row, never while line drawing is selected (the terminal's last character would be its own
// line, not ours) nor after a glyph that may be wide.
int RepeatCount(const ScreenModel& model, const FrontBuffer& front, int row, int column,
                const Options& options) {
  const Cell& cell = CellAt(model, row, column);
  if (!options.repeatCharacter || front.lineDrawingOn || MayBeWide(cell.glyph)) return 0;
  int count = 0;
  while (column + count < kColumns && LooksAlike(CellAt(model, row, column + count + 1), cell)) {
    ++count;
  }
  if (count == 0) return 0;
  std::string glyph;
  if (!options.sevenBit) AppendUtf8(glyph, kCp437ToUnicode[cell.glyph]);
  const std::size_t each = options.sevenBit ? 1 : glyph.size();
  const std::size_t repeat = 3 + std::to_string(count).size();
  return repeat < each * static_cast<std::size_t>(count) ? count : 0;
}

std::size_t Index(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// Brings the terminal's cursor to this cell, by the cheapest of: rewriting a short run of cells
// that are already right, a move forward, CR LF, or a position.
void MoveCursor(std::string& out, FrontBuffer& front, const ScreenModel& model, int row, int column,
                const Options& options) {
  if (front.cursorRow == row && front.cursorColumn == column) return;
  if (front.cursorRow == row && front.cursorColumn > 0 && front.cursorColumn < column) {
    // Forward on the same row, over cells that are already right. A short run of ASCII in the
    // pen's colour is cheaper written again than skipped (never while line drawing is selected,
    // which would draw it as lines).
    const int gap = column - front.cursorColumn;
    bool rewrite = gap <= 3 && !front.lineDrawingOn;
    for (int c = front.cursorColumn; c < column && rewrite; ++c) {
      const Cell& between = CellAt(model, row, c);
      rewrite = PenFor(between, front.pen) == front.pen && PlainAscii(between.glyph);
    }
    if (rewrite) {
      for (int c = front.cursorColumn; c < column; ++c) {
        out += static_cast<char>(CellAt(model, row, c).glyph);
      }
    } else {
      out += "\x1b[";
      if (gap > 1) AppendNumber(out, gap);
      out += 'C';
    }
  } else if (column == 1 && options.left == 0 && front.cursorRow == row - 1 &&
             front.cursorColumn > 0) {
    out += "\r\n";  // the start of the next row: two bytes instead of a position
  } else {
    MoveTo(out, row, column, options);
  }
  front.cursorRow = row;
  front.cursorColumn = column;
}

// Draws the row's changed cells, erasing its blank end in one go where that may be done.
void DrawRow(std::string& out, FrontBuffer& front, const ScreenModel& model, int row, bool full,
             const Options& options) {
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& cell = CellAt(model, row, column);
    Cell& shown = front.cells[Index(row, column)];
    if (!full && LooksAlike(shown, cell)) continue;
    MoveCursor(out, front, model, row, column, options);
    SetPen(out, front.pen, PenFor(cell, front.pen), options.colours);
    const std::string erase = EraseToTheEnd(model, row, column, options);
    if (!erase.empty()) {
      // The row's blank end erased in the pen's background; the cursor stays where it is.
      out += erase;
      for (int c = column; c <= kColumns; ++c) front.cells[Index(row, c)] = cell;
      return;
    }
    AppendGlyph(out, front, cell.glyph, options);
    shown = cell;
    const int repeat = RepeatCount(model, front, row, column, options);
    if (repeat > 0) {
      out += "\x1b[";
      AppendNumber(out, repeat);
      out += 'b';
      for (int c = column + 1; c <= column + repeat; ++c) {
        front.cells[Index(row, c)] = CellAt(model, row, c);
      }
      column += repeat;
    }
    if (column == kColumns || MayBeWide(cell.glyph)) {
      // At the right edge the terminal may wait to wrap; a wide glyph may have moved it on
      // two: either way, the next cell is reached by an explicit move.
      front.cursorRow = front.cursorColumn = 0;
    } else {
      front.cursorColumn = column + 1;
    }
  }
}

// The colour byte that clearing the terminal leaves where it erases in the current background:
// the most common background among the screen's blanks.
std::uint8_t ClearColour(const ScreenModel& model) {
  std::array<int, 8> blanks{};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = CellAt(model, row, column);
      if (IsBlank(cell) && (cell.colour & 0x80) == 0) ++blanks[(cell.colour >> 4) & 0x07];
    }
  }
  const auto most = std::max_element(blanks.begin(), blanks.end()) - blanks.begin();
  return static_cast<std::uint8_t>(most << 4 | 0x07);
}

// The cells that differ from what the terminal shows, every cell when `full`.
void DrawCells(std::string& out, FrontBuffer& front, const ScreenModel& model, bool full,
               const Options& options) {
  front.lineDrawingOn = false;  // every frame ends with the terminal's usual character set
  for (int row = 1; row <= kRows; ++row) DrawRow(out, front, model, row, full, options);
  if (front.lineDrawingOn) out += options.exitLineDrawing;
  front.lineDrawingOn = false;
  front.valid = true;
}

// The whole screen, whatever the terminal shows. Where the screen fills a terminal that erases
// in the current background, the clear leaves the screen's commonest background and only the
// other cells are drawn; elsewhere the clear is in the terminal's own colours and every cell is
// drawn.
std::string Repaint(const ScreenModel& model, FrontBuffer& front, const Options& options) {
  std::string out;
  front.pen = -1;
  front.cursorRow = front.cursorColumn = 0;
  const bool clearsInBackground = options.eraseToRowEnd && options.top == 0 && options.left == 0;
  if (clearsInBackground) {
    const std::uint8_t colour = ClearColour(model);
    SetPen(out, front.pen, colour, options.colours);
    front.cells.fill(Cell{' ', colour});
  } else {
    out += "\x1b[0m";
  }
  out += "\x1b[2J";
  if (options.sevenBit) out += options.enableLineDrawing;
  DrawCells(out, front, model, !clearsInBackground, options);
  return out;
}

void PlaceCursor(std::string& out, FrontBuffer& front, const ScreenModel& model,
                 const Options& options) {
  if (front.cursorRow == model.row && front.cursorColumn == model.column) return;
  MoveTo(out, model.row, model.column, options);
  front.cursorRow = model.row;
  front.cursorColumn = model.column;
}

}  // namespace

std::string Frame(const ScreenModel& model, FrontBuffer& front, const Options& options) {
  if (!front.valid) {
    std::string out = Repaint(model, front, options);
    PlaceCursor(out, front, model, options);
    return out;
  }
  // The changed cells, or the whole screen again where that takes fewer bytes (a page turn
  // that changes nearly every row).
  FrontBuffer changed = front;
  std::string out;
  DrawCells(out, changed, model, false, options);
  PlaceCursor(out, changed, model, options);
  if (out.empty()) return out;
  FrontBuffer repainted = front;
  std::string repaint = Repaint(model, repainted, options);
  PlaceCursor(repaint, repainted, model, options);
  if (repaint.size() < out.size()) {
    front = repainted;
    return repaint;
  }
  front = changed;
  return out;
}

std::string SizeNotice(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // How to get the room, where the terminal has the rows for it; leaving, always.
  const std::string full[] = {"Please make the terminal",
                              "at least 80x25",
                              "(it is " + size + " now).",
                              "",
                              "Make the window larger (drag its edge);",
                              "xterm opens one with -geometry 80x25;",
                              "in tmux: resize-pane -y 25.",
                              "",
                              "Ctrl-C leaves."};
  const std::string brief[] = {full[0], full[1], full[2], full[8]};
  const bool room = height >= static_cast<int>(std::size(full));
  const std::string* lines = room ? full : brief;
  const int count = room ? static_cast<int>(std::size(full)) : static_cast<int>(std::size(brief));
  std::string out = "\x1b[0m\x1b[2J";
  const int first = std::max(1, (height - count) / 2 + 1);
  for (int i = 0; i < count && first + i <= std::max(height, 1); ++i) {
    const std::string_view line =
        std::string_view(lines[i]).substr(0, static_cast<std::size_t>(std::max(width, 1)));
    if (line.empty()) continue;
    const int column = std::max(1, (width - static_cast<int>(line.size())) / 2 + 1);
    out += "\x1b[";
    AppendNumber(out, first + i);
    out += ';';
    AppendNumber(out, column);
    out += 'H';
    out += line;
  }
  return out;
}

}  // namespace terminal::render
