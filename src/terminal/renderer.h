// The screen model as bytes for a terminal: code page 437 glyphs as UTF-8 (or, for a terminal
// whose locale is not UTF-8, as its 8-bit set, line drawing and ASCII), PC colours as SGR in the
// terminal's colour mode, and only the cells that changed since the last frame. Pure: no terminal
// is touched here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/locale_charset.h"
#include "console/screen_model.h"
#include "terminal/terminal_profile.h"

namespace terminal::render {

// What the terminal shows now, as far as the frames sent so far tell.
struct FrontBuffer {
  std::array<console::Cell, console::kColumns * console::kRows> cells{};
  bool valid = false;  // false: the terminal's content is unknown; the next frame repaints all
  int cursorRow = 0;   // where the terminal's cursor stands, in screen cells; 0 when unknown
  int cursorColumn = 0;
  int pen = -1;                // the colour byte the terminal draws with now; -1 when unknown
  bool lineDrawingOn = false;  // within a frame: the terminal's line-drawing set is selected

  // Forget everything: after a resize, a return from suspension, or anything else written.
  void Invalidate() {
    valid = false;
    cursorRow = cursorColumn = 0;
    pen = -1;
  }
};

struct Options {
  ColourMode colours = ColourMode::k16;
  int top = 0;                // terminal rows above the screen (to centre it on a larger terminal)
  int left = 0;               // terminal columns left of the screen
  bool eraseToRowEnd = true;  // "ESC [K" may clear a row's blank end: the terminal erases in the
                              // current background and is exactly 80 columns wide (on a wider
                              // one it would clear the margin too)
  bool eraseCells = true;     // "ESC [ n X" may clear a row's blank end where "ESC [K" may not:
                              // the terminal erases in the current background
  bool sevenBit = false;      // no UTF-8: a glyph as the locale's own byte where its 8-bit set
                              // has one (charset), else frame lines through line drawing, if
                              // the three below give it, and every other glyph as its ASCII form
  const console::EightBitCharset* charset = nullptr;
  bool repeatCharacter = false;    // "ESC [ n b" may repeat the glyph just written over a run of
                                   // like cells, where that is shorter than writing them
  std::string_view lineDrawing{};  // terminfo acsc pairs
  std::string_view enterLineDrawing{};
  std::string_view exitLineDrawing{};
  std::string_view enableLineDrawing{};  // sent with every full repaint, before any line
};

// PC colour 0-15 as the nearest entry of xterm's 6x6x6 colour cube (indexes 16-231): every
// channel within 10 of the VGA value.
extern const std::array<std::uint8_t, 16> kCubeIndex;

// The bytes that bring the terminal from `front` to `model`, cursor included, and `front`
// updated to match. Empty when nothing changed. A blank cell's foreground colour is never seen,
// so blanks differ only by background and blink. An invalid front buffer gives a full repaint:
// the whole terminal cleared in its default colours, then every cell of the screen.
std::string Frame(const console::ScreenModel& model, FrontBuffer& front, const Options& options);

// The notice shown instead of the screen on a terminal smaller than 80x25 (of `width` columns
// and `height` rows): the terminal cleared, a short request for more room, how to get it (where
// the terminal has the rows to say so) and how to leave.
std::string SizeNotice(int width, int height);

}  // namespace terminal::render
