// Random changes to the screen model, each turned into a frame by the renderer and fed to
// libvterm, a terminal emulator of its own: after every frame the emulator must show exactly
// the model's cells (character, foreground, background, blink) and its cursor, with the screen
// placed as the options say (centred on a larger terminal, nothing around it).
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/cp437.h"
#include "console/screen_model.h"
#include "support/vterm_colour.h"
#include "terminal/renderer.h"

namespace {

namespace render = terminal::render;

// The input as a stream of bytes, 0 once it runs out.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
};

using testing_support::PcColourOf;

[[noreturn]] void Differs(int row, int column, const char* what) {
  std::fprintf(stderr, "terminal row %d column %d: %s differs from the model\n", row, column, what);
  std::abort();
}

void Compare(VTerm* vt, const console::ScreenModel& model, const render::Options& options, int rows,
             int columns) {
  VTermScreen* screen = vterm_obtain_screen(vt);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      VTermScreenCell seen{};
      vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &seen);
      const char32_t character = seen.chars[0] == 0 ? U' ' : static_cast<char32_t>(seen.chars[0]);
      const int r = row - options.top, c = column - options.left;
      if (r < 1 || r > console::kRows || c < 1 || c > console::kColumns) {
        // Around the screen the terminal stays blank in its own colours.
        if (character != U' ' || PcColourOf(seen.bg, false) != -1) Differs(row, column, "margin");
        continue;
      }
      const console::Cell cell = console::CellAt(model, r, c);
      const char32_t glyph = console::kCp437ToUnicode[cell.glyph];
      if (character != glyph || seen.chars[1] != 0 || seen.width != 1) {
        Differs(row, column, "character");
      }
      if (PcColourOf(seen.bg, false) != ((cell.colour >> 4) & 7))
        Differs(row, column, "background");
      if (seen.attrs.blink != ((cell.colour & 0x80) != 0)) Differs(row, column, "blink");
      // A blank's foreground is never seen, so any will do there.
      if (glyph != U' ' && PcColourOf(seen.fg, true) != (cell.colour & 15)) {
        Differs(row, column, "foreground");
      }
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  if (cursor.row + 1 != model.row + options.top || cursor.col + 1 != model.column + options.left) {
    Differs(cursor.row + 1, cursor.col + 1, "the cursor");
  }
}

// One change to the model, chosen by the input: a cell, a run of cells of one glyph and
// colour, the cursor, the whole screen, or the terminal's content forgotten.
void Change(Input& in, console::ScreenModel& model, render::FrontBuffer& front) {
  const std::uint8_t what = in.Next();
  const int row = 1 + in.Next() % console::kRows;
  const int column = 1 + in.Next() % console::kColumns;
  const std::uint8_t glyph = in.Next();
  const std::uint8_t colour = in.Next();
  switch (what % 5) {
    case 0:
      console::CellAt(model, row, column) = console::Cell{glyph, colour};
      break;
    case 1: {
      const int length = 1 + in.Next() % 160;
      const std::size_t from = static_cast<std::size_t>((row - 1) * console::kColumns + column - 1);
      for (std::size_t i = from; i < model.cells.size() && i < from + length; ++i) {
        model.cells[i] = console::Cell{glyph, colour};
      }
      break;
    }
    case 2:
      model.row = row;
      model.column = column;
      break;
    case 3:
      for (console::Cell& cell : model.cells) cell = console::Cell{glyph, colour};
      break;
    default:
      front.Invalidate();  // as after a resize or a return from Ctrl-Z
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  // The first bytes place the screen: in an 80x25 terminal, or centred in a larger one.
  const std::uint8_t placement = in.Next();
  render::Options options;
  // The terminal's own sixteen colours, or the VGA palette as 24-bit colour.
  options.colours = (placement & 1) != 0 ? terminal::ColourMode::k24Bit : terminal::ColourMode::k16;
  const bool larger = (placement & 2) != 0;
  const int rows = larger ? console::kRows + 2 * (1 + placement / 4 % 3) : console::kRows;
  const int columns = larger ? console::kColumns + 2 * (1 + placement / 16 % 4) : console::kColumns;
  options.top = (rows - console::kRows) / 2;
  options.left = (columns - console::kColumns) / 2;
  options.eraseToRowEnd = columns == console::kColumns;

  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  const std::string noWrap = "\x1b[?7l";  // as the terminal backend sets it
  vterm_input_write(vt, noWrap.data(), noWrap.size());

  console::ScreenModel model;
  console::ResetModel(model);
  render::FrontBuffer front;
  do {
    // A frame after one to four changes.
    const int changes = 1 + in.Next() % 4;
    for (int i = 0; i < changes; ++i) Change(in, model, front);
    const std::string frame = render::Frame(model, front, options);
    vterm_input_write(vt, frame.data(), frame.size());
    Compare(vt, model, options, rows, columns);
  } while (in.More());
  vterm_free(vt);
  return 0;
}
