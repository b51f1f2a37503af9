// The emulated PC text console: 80x25 cells, one cursor, one saved position, two colour states.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// One character cell: a code page 437 byte and a colour byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t colour = 0x07;
  friend bool operator==(Cell, Cell) = default;
};

// The colours selected by rendition sequences on standard output.
struct Rendition {
  std::uint8_t foreground = 7;  // PC colour number 0-7, before brightness
  std::uint8_t background = 0;  // PC colour number 0-7
  bool bright = false;
  bool blink = false;
  friend bool operator==(Rendition, Rendition) = default;
};

// A rectangle of the screen, 1-based and inclusive.
struct TextWindow {
  int left = 1;
  int top = 1;
  int right = kColumns;
  int bottom = kRows;
  friend bool operator==(TextWindow, TextWindow) = default;
};

struct ScreenModel {
  std::array<Cell, kColumns * kRows> cells{};  // row by row from the top left
  int row = 1;                                 // cursor, 1-based
  int column = 1;
  int savedRow = 1;  // the one position that "ESC [s" saves
  int savedColumn = 1;
  Rendition rendition;             // standard output's colours
  std::uint8_t textColour = 0x07;  // the window operations' colours
  TextWindow window;               // the active text window
};

// A model in the state of a console at power-on: blank light grey on black, cursor home.
void ResetModel(ScreenModel& model);

inline Cell& CellAt(ScreenModel& model, int row, int column) {
  return model.cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}
inline const Cell& CellAt(const ScreenModel& model, int row, int column) {
  return model.cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

// The cell colour byte that a rendition draws with.
std::uint8_t RenditionColour(Rendition rendition);

// Where standard output may pause: after each escape sequence, with the model as drawn so far
// and the offset just past the sequence. The animated title is paced here; tests see the
// sequence boundaries here.
struct SequenceHook {
  void (*after)(void* context, const ScreenModel& model, std::size_t end) = nullptr;
  void* context = nullptr;
};

// Standard output: every byte of the string in order. A line feed moves to column 1 of the next
// row and a carriage return to column 1; an escape sequence acts whole (an unfinished one at the
// end is consumed); every other byte, 0x04 and 0x0F among them, is a glyph. This is the console's
// one way of drawing glyphs: the program's standard output, the compiler's checks, the tests
// and the benchmark all come here.
void Interpret(ScreenModel& model, std::string_view bytes, SequenceHook hook = {});

// The text-window operations on the model. WindowWriteModel returns how many bells it met.
bool SetWindowModel(ScreenModel& model, int left, int top, int right, int bottom);
void ClearWindowModel(ScreenModel& model);
int WindowWriteModel(ScreenModel& model, std::string_view text);
int SaveRegionModel(const ScreenModel& model, int left, int top, int right, int bottom,
                    std::uint8_t* buffer);
int RestoreRegionModel(ScreenModel& model, int left, int top, int right, int bottom,
                       const std::uint8_t* buffer);

}  // namespace console
