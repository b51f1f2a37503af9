// The rendering oracle: frames from the renderer, fed to libvterm (a terminal emulator), must
// leave every cell holding the model's character and colours, and the cursor on the model's.
#include <gtest/gtest.h>
#include <iconv.h>
#include <vterm.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "console/cp437.h"
#include "console/locale_charset.h"
#include "console/pc_colours.h"
#include "console/screen_model.h"
#include "support/files.h"
#include "support/pc_colour_facts.h"
#include "support/vterm_colour.h"
#include "terminal/renderer.h"

namespace {

using console::Cell;
using console::ScreenModel;
namespace render = terminal::render;

class Terminal {
 public:
  Terminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // As the terminal backend sets it: no autowrap.
    Feed("\x1b[?7l");
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell At(int row, int column) const {  // 1-based, terminal coordinates
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  std::pair<int, int> Cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return {position.row + 1, position.col + 1};
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

using testing_support::Latin1ToUtf8;
using testing_support::PcColourOf;

// Empty when the terminal shows the model at this placement; otherwise the first differences.
std::string Compare(const Terminal& terminal, const ScreenModel& model,
                    const render::Options& options) {
  std::ostringstream out;
  int differences = 0;
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      const VTermScreenCell seen = terminal.At(row, column);
      const int screenRow = row - options.top;
      const int screenColumn = column - options.left;
      const bool inside = screenRow >= 1 && screenRow <= console::kRows && screenColumn >= 1 &&
                          screenColumn <= console::kColumns;
      char32_t character = seen.chars[0] == 0 ? U' ' : static_cast<char32_t>(seen.chars[0]);
      const int foreground = PcColourOf(seen.fg, true);
      const int background = PcColourOf(seen.bg, false);
      bool same;
      std::ostringstream expected;
      if (inside) {
        const Cell cell = console::CellAt(model, screenRow, screenColumn);
        const char32_t glyph = console::kCp437ToUnicode[cell.glyph];
        // A blank's foreground is never seen, so any will do there.
        const bool blank = glyph == U' ';
        same = character == glyph && seen.chars[1] == 0 && seen.width == 1 &&
               (blank || foreground == (cell.colour & 15)) &&
               background == ((cell.colour >> 4) & 7) &&
               seen.attrs.blink == ((cell.colour & 0x80) != 0) && !seen.attrs.bold &&
               !seen.attrs.reverse && !seen.attrs.underline && !seen.attrs.italic;
        expected << "U+" << std::hex << static_cast<int>(glyph) << " colour "
                 << static_cast<int>(cell.colour);
      } else {
        // Around a centred screen the terminal stays blank in its own colours.
        same = character == U' ' && foreground == -1 && background == -1;
        expected << "blank in the default colours";
      }
      if (!same && differences++ < 5) {
        out << "row " << row << " column " << column << ": expected " << expected.str()
            << ", terminal shows U+" << std::hex << static_cast<int>(character) << std::dec
            << " fg " << foreground << " bg " << background << " blink " << seen.attrs.blink
            << " width " << seen.width << "\n";
      }
    }
  }
  const auto cursor = terminal.Cursor();
  if (cursor.first != model.row + options.top || cursor.second != model.column + options.left) {
    out << "cursor at " << cursor.first << "," << cursor.second << ", model's at " << model.row
        << "," << model.column << "\n";
    ++differences;
  }
  if (differences > 0) out << differences << " differences in all";
  return out.str();
}

ScreenModel RandomModel(std::mt19937& random) {
  ScreenModel model;
  for (Cell& cell : model.cells) {
    cell.glyph = static_cast<std::uint8_t>(random());
    cell.colour = static_cast<std::uint8_t>(random());
  }
  model.row = 1 + static_cast<int>(random() % console::kRows);
  model.column = 1 + static_cast<int>(random() % console::kColumns);
  return model;
}

// A model as the program's own output makes it: the interpreter running a menu-like screen.
ScreenModel InterpretedModel() {
  ScreenModel model;
  std::string s = "\x1b[0;1;37;44m\x1b[2J\x1b[1;1H\xC9";
  for (int i = 0; i < 78; ++i) s += "\xCD";
  s += "\xBB";  // the last column: the cursor moves on to the next row at once
  for (int row = 2; row <= 23; ++row) {
    s += "\x1b[" + std::to_string(row) + ";1H\xBA\x1b[" + std::to_string(row) + ";80H\xBA";
  }
  s += "\x1b[24;1H\xC8";
  for (int i = 0; i < 78; ++i) s += "\xCD";
  s += "\xBC";
  s += "\x1b[3;5H\x1b[1;33mQuillwire \x1b[0;36;44mMagazine \x1b[5;1;31mNEW!\x1b[0;44m";
  s += "\x1b[5;5H\x1b[32m\x04 \x0F \x01\x02\x03 \x7F \xB0\xB1\xB2\xDB \xE0\xE1\xE2 \xFF\xFE";
  s += "\x1b[7;5H\x1b[30;47m Black on grey \x1b[1;30;40m dark grey \x1b[0;1;35m magenta ";
  // The last row, to its last column (which scrolls the PC screen, as here).
  s += "\x1b[25;1H\x1b[0;1;37;41mF1 Help  PgDn Next  Esc Back";
  s += "\x1b[25;79HAB";
  s += "\x1b[12;40H";
  console::Interpret(model, s);
  return model;
}

using terminal::ColourMode;
const render::Options kSixteen{.colours = ColourMode::k16};
const render::Options kTrueColour{.colours = ColourMode::k24Bit};
const render::Options kCube{.colours = ColourMode::k256};
// A terminal whose erase takes its own background (GNU screen): blanks are written instead.
const render::Options kNoErase{
    .colours = ColourMode::k16, .eraseToRowEnd = false, .eraseCells = false};
const render::Options kEvery[] = {kSixteen, kTrueColour, kCube, kNoErase};

const char* Name(const render::Options& options) {
  if (!options.eraseToRowEnd) return "16 colours, no erase";
  switch (options.colours) {
    case ColourMode::k16:
      return "16 colours";
    case ColourMode::k256:
      return "256 colours";
    case ColourMode::k24Bit:
      return "24-bit colour";
  }
  return "?";
}

TEST(RenderOracle, RandomModelsInEveryColourMode) {
  std::mt19937 random(2025);
  for (const render::Options& options : kEvery) {
    for (int i = 0; i < 12; ++i) {
      const ScreenModel model = RandomModel(random);
      Terminal terminal(console::kRows, console::kColumns);
      render::FrontBuffer front;
      terminal.Feed(render::Frame(model, front, options));
      ASSERT_EQ(Compare(terminal, model, options), "") << "model " << i << ", " << Name(options);
    }
  }
}

// Every code page 437 byte in every colour byte: 65,536 cells over 33 screens.
TEST(RenderOracle, EveryGlyphInEveryColour) {
  for (const render::Options& options : kEvery) {
    for (int first = 0; first < 65536; first += console::kColumns * console::kRows) {
      ScreenModel model;
      for (int i = 0; i < console::kColumns * console::kRows; ++i) {
        const int pair = (first + i) % 65536;
        model.cells[static_cast<std::size_t>(i)] =
            Cell{static_cast<std::uint8_t>(pair & 255), static_cast<std::uint8_t>(pair >> 8)};
      }
      model.row = console::kRows;
      model.column = console::kColumns;  // the cursor in the last cell
      Terminal terminal(console::kRows, console::kColumns);
      render::FrontBuffer front;
      terminal.Feed(render::Frame(model, front, options));
      ASSERT_EQ(Compare(terminal, model, options), "")
          << "from pair " << first << ", " << Name(options);
    }
  }
}

TEST(RenderOracle, AScreenMadeByTheInterpreter) {
  const ScreenModel model = InterpretedModel();
  for (const render::Options& options : kEvery) {
    Terminal terminal(console::kRows, console::kColumns);
    render::FrontBuffer front;
    terminal.Feed(render::Frame(model, front, options));
    EXPECT_EQ(Compare(terminal, model, options), "") << Name(options);
  }
}

// One terminal through hundreds of frames, each after random changes of the kinds the program
// makes: single cells, runs of text, rectangles (pop-ups), whole-screen clears and scrolls,
// cursor moves alone.
TEST(RenderOracle, FrameDiffsAfterRandomChanges) {
  std::mt19937 random(80 * 25);
  for (const render::Options& options : kEvery) {
    ScreenModel model = InterpretedModel();
    Terminal terminal(console::kRows, console::kColumns);
    render::FrontBuffer front;
    terminal.Feed(render::Frame(model, front, options));
    for (int step = 0; step < 400; ++step) {
      const int kind = static_cast<int>(random() % 6);
      auto any = [&](int n) { return 1 + static_cast<int>(random() % static_cast<unsigned>(n)); };
      if (kind == 0) {
        const int changes = any(6);
        for (int i = 0; i < changes; ++i) {
          console::CellAt(model, any(console::kRows), any(console::kColumns)) =
              Cell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
        }
      } else if (kind == 1) {
        std::string text = "\x1b[" + std::to_string(any(25)) + ";" + std::to_string(any(80)) +
                           "H\x1b[0;" + std::to_string(29 + any(8)) + "m";
        const int length = any(60);
        for (int i = 0; i < length; ++i) text += static_cast<char>(0x20 + random() % 0xE0);
        console::Interpret(model, text);
      } else if (kind == 2) {
        const int top = any(25), left = any(80);
        const int bottom = top + static_cast<int>(random() % (26 - top));
        const int right = left + static_cast<int>(random() % (81 - left));
        console::SetWindowModel(model, left, top, right, bottom);
        model.textColour = static_cast<std::uint8_t>(random());
        console::ClearWindowModel(model);
        console::WindowWriteModel(model, "A pop-up\r\n\x04\x0F\x01 done");
        console::SetWindowModel(model, 1, 1, 80, 25);
      } else if (kind == 3) {
        console::Interpret(model, random() % 2 ? "\x1b[0;1;32;41m\x1b[2J" : "\x1b[25;1H\n\n");
      } else if (kind == 4) {
        model.row = any(console::kRows);
        model.column = any(console::kColumns);
      } else {
        const std::string unchanged = render::Frame(model, front, options);
        EXPECT_EQ(unchanged, "") << "a frame with nothing changed must send nothing";
        continue;
      }
      terminal.Feed(render::Frame(model, front, options));
      ASSERT_EQ(Compare(terminal, model, options), "")
          << "step " << step << ", kind " << kind << ", " << Name(options);
    }
  }
}

TEST(RenderOracle, CentredOnALargerTerminalWithTheRestBlank) {
  std::mt19937 random(100);
  const ScreenModel first = RandomModel(random);
  const ScreenModel second = InterpretedModel();
  const render::Options centred{.colours = ColourMode::k16,
                                .top = (30 - 25) / 2,
                                .left = (100 - 80) / 2,
                                .eraseToRowEnd = false};
  Terminal terminal(30, 100);
  terminal.Feed("\x1b[1;1Hleft over\x1b[30;90Hfrom before");  // whatever was on the terminal
  render::FrontBuffer front;
  terminal.Feed(render::Frame(first, front, centred));
  ASSERT_EQ(Compare(terminal, first, centred), "");
  terminal.Feed(render::Frame(second, front, centred));
  EXPECT_EQ(Compare(terminal, second, centred), "");
}

// After a resize or anything else written to the terminal, an invalidated front buffer repaints
// the whole screen, whatever the terminal held.
TEST(RenderOracle, AnInvalidatedFrontBufferRepaintsEverything) {
  std::mt19937 random(7);
  const ScreenModel model = RandomModel(random);
  Terminal terminal(console::kRows, console::kColumns);
  render::FrontBuffer front;
  terminal.Feed(render::Frame(model, front, kSixteen));
  terminal.Feed("\x1b[1;31;42m\x1b[5;5Hgarbage\x1b[7m\x1b[20;70Hmore\x1b[4m");
  EXPECT_EQ(render::Frame(model, front, kSixteen), "") << "the front buffer cannot know";
  front.Invalidate();
  terminal.Feed(render::Frame(model, front, kSixteen));
  EXPECT_EQ(Compare(terminal, model, kSixteen), "");
}

TEST(RenderOracle, DiffsSendOnlyWhatChanged) {
  ScreenModel page;
  std::string text = "\x1b[2J";
  for (int row = 0; row < 22; ++row) {
    text += "A line of an article, as a text page holds them, some seventy characters.\n";
  }
  console::Interpret(page, text);
  render::FrontBuffer front;
  const std::string full = render::Frame(page, front, kSixteen);
  // The text once, a clear, one colour, a move and an erase of the blank end for each row.
  EXPECT_GT(full.size(), 22u * 73u);
  EXPECT_LT(full.size(), 22u * 73u + 25u * 10u) << full.size();

  ScreenModel changed = page;
  console::Interpret(changed, "\x1b[12;1H\x1b[1;33mA new line written over row twelve.\x1b[0m");
  const std::string line = render::Frame(changed, front, kSixteen);
  EXPECT_LT(line.size(), 80u) << line;
  Terminal terminal(console::kRows, console::kColumns);
  render::FrontBuffer fresh;
  terminal.Feed(render::Frame(page, fresh, kSixteen));
  terminal.Feed(render::Frame(changed, fresh, kSixteen));
  EXPECT_EQ(Compare(terminal, changed, kSixteen), "");

  ScreenModel moved = changed;
  moved.row = 3;
  moved.column = 7;
  EXPECT_EQ(render::Frame(moved, front, kSixteen), "\x1b[3;7H") << "a cursor move alone";
  std::cout << "[ bytes    ] full repaint of a text page: " << full.size()
            << "; one changed line: " << line.size() << "\n";
}

// A blank shows no foreground: blanks that differ only there are not sent again; a change of
// background or blink is.
TEST(RenderOracle, BlanksDifferOnlyByBackgroundAndBlink) {
  ScreenModel before;
  console::Interpret(before, "\x1b[0;37;44m\x1b[2J\x1b[1;33mTitle\x1b[3;1H");
  Terminal terminal(console::kRows, console::kColumns);
  render::FrontBuffer front;
  terminal.Feed(render::Frame(before, front, kSixteen));

  ScreenModel recoloured = before;  // every blank now has a red foreground, the title too
  for (Cell& cell : recoloured.cells) cell.colour = static_cast<std::uint8_t>(0x14);
  const std::string frame = render::Frame(recoloured, front, kSixteen);
  terminal.Feed(frame);
  EXPECT_EQ(Compare(terminal, recoloured, kSixteen), "");
  // Only the title's five letters, a move and the pen (with SGR 22: from bright to normal).
  EXPECT_LT(frame.size(), 23u) << "only the title's five letters: " << frame;
  EXPECT_EQ(frame.find("Title"), frame.size() - 9) << frame;

  struct Case {
    const char* what;
    std::uint8_t colour;
  };
  for (const Case& c : {Case{"a green background", 0x24}, Case{"blink", 0x94}}) {
    ScreenModel changed = recoloured;
    CellAt(changed, 10, 40).colour = c.colour;
    Terminal fresh(console::kRows, console::kColumns);
    render::FrontBuffer shown;
    fresh.Feed(render::Frame(recoloured, shown, kSixteen));
    const std::string diff = render::Frame(changed, shown, kSixteen);
    fresh.Feed(diff);
    EXPECT_EQ(Compare(fresh, changed, kSixteen), "") << c.what;
    EXPECT_NE(diff.find("\x1b[10;40H"), std::string::npos) << c.what << ": " << diff;
  }
}

// On a terminal wider than the screen a row's blank end is erased with ECH, which stops at the
// screen's right edge: what the margin beside it holds stays.
TEST(RenderOracle, OnAWiderTerminalBlankRowEndsAreErasedInsideTheScreen) {
  const render::Options centred{.colours = ColourMode::k16,
                                .top = (30 - 25) / 2,
                                .left = (100 - 80) / 2,
                                .eraseToRowEnd = false};
  ScreenModel page;
  std::string text = "\x1b[2J";
  for (int row = 0; row < 22; ++row) text += "A line of an article, some fifty characters long.\n";
  console::Interpret(page, text);
  ScreenModel next;
  console::Interpret(next, "\x1b[2JShort lines now.\nAnd another.\n");
  Terminal terminal(30, 100);
  render::FrontBuffer front;
  terminal.Feed(render::Frame(page, front, centred));
  ASSERT_EQ(Compare(terminal, page, centred), "");
  terminal.Feed("\x1b[5;95Hmargin");  // something of the terminal's own beside the screen
  const std::string frame = render::Frame(next, front, centred);
  EXPECT_NE(frame.find("X"), std::string::npos) << "the blank ends erased with ECH: " << frame;
  EXPECT_LT(frame.size(), 400u) << "22 row ends erased, not written as spaces";
  terminal.Feed(frame);
  std::string margin;
  for (int column = 95; column <= 100; ++column) {
    margin += static_cast<char>(terminal.At(5, column).chars[0]);
  }
  EXPECT_EQ(margin, "margin");
  terminal.Feed("\x1b[0m\x1b[5;95H      \x1b[" + std::to_string(next.row + centred.top) + ";" +
                std::to_string(next.column + centred.left) + "H");
  EXPECT_EQ(Compare(terminal, next, centred), "");
}

TEST(RenderOracle, TheSizeNoticeAsksForRoomAndShowsNothingElse) {
  for (auto [columns, rows] :
       {std::pair{60, 20}, std::pair{79, 25}, std::pair{80, 24}, std::pair{20, 5}}) {
    Terminal terminal(rows, columns);
    terminal.Feed("\x1b[1;1Hold screen content all over\x1b[3;1Hmore of it");
    terminal.Feed(render::SizeNotice(columns, rows));
    std::string text;
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const uint32_t c = terminal.At(row, column).chars[0];
        text += c == 0 ? ' ' : static_cast<char>(c);
      }
      text += '\n';
    }
    EXPECT_NE(text.find("80x25"), std::string::npos) << text;
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    if (columns >= 20) {
      const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
      EXPECT_NE(text.find(size), std::string::npos) << text;
    }
    // How to get the room where there are the rows to say it; how to leave on every size.
    EXPECT_NE(text.find("Ctrl-C leaves."), std::string::npos) << text;
    if (rows >= 9) {
      EXPECT_NE(text.find("Make the window larger (drag its edge);"), std::string::npos) << text;
      EXPECT_NE(text.find("xterm opens one with -geometry 80x25;"), std::string::npos) << text;
      EXPECT_NE(text.find("in tmux: resize-pane -y 25."), std::string::npos) << text;
    }
  }
}

}  // namespace

namespace {

// The console's own colour tables against the card's, entry by entry: every test that reads
// colours back from a terminal holds them to the card's.
TEST(RenderOracle, TheConsolesPaletteAndColourOrderAreTheVgaCards) {
  for (int pc = 0; pc < 16; ++pc) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(console::kVgaPalette[static_cast<std::size_t>(pc)][static_cast<std::size_t>(c)],
                testing_support::kVga[static_cast<std::size_t>(pc)][static_cast<std::size_t>(c)])
          << "colour " << pc << " channel " << c;
    }
  }
  for (int ansi = 0; ansi < 8; ++ansi) {
    EXPECT_EQ(console::AnsiToPc(ansi), testing_support::kAnsiToPc[ansi]) << "SGR 3" << ansi;
    EXPECT_EQ(console::PcToAnsi(testing_support::kAnsiToPc[ansi]), ansi) << "SGR 3" << ansi;
  }
}

TEST(RenderOracle, TheCubeEntriesAreWithinTenOfVgaInEveryChannel) {
  // Three by hand, from the VGA palette: brown #AA5500, light grey #AAAAAA, dark grey #555555.
  EXPECT_EQ(render::kCubeIndex[6], 130);
  EXPECT_EQ(render::kCubeIndex[7], 145);
  EXPECT_EQ(render::kCubeIndex[8], 59);
  const auto& vga = testing_support::kVga;
  for (int pc = 0; pc < 16; ++pc) {
    const int index = render::kCubeIndex[static_cast<std::size_t>(pc)];
    ASSERT_GE(index, 16) << "colour " << pc << ": the first 16 entries are the terminal's own";
    ASSERT_LE(index, 231) << "colour " << pc << ": the grey ramp is no cube entry";
    const auto rgb = testing_support::CubeRgb(index);
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(rgb[c] - vga[pc][c]), 10) << "colour " << pc << " channel " << c;
    }
  }
  // And the frames send them as such.
  ScreenModel model;
  console::CellAt(model, 1, 1) = Cell{'X', 0x46};  // brown on red
  render::FrontBuffer front;
  const std::string frame = render::Frame(model, front, kCube);
  EXPECT_NE(frame.find("38;5;130;48;5;124m"), std::string::npos) << frame;
}

TEST(RenderOracle, WhereErasingTakesTheTerminalsBackgroundNothingIsErased) {
  std::mt19937 random(13);
  ScreenModel model = InterpretedModel();
  render::FrontBuffer front;
  std::string frames = render::Frame(model, front, kNoErase);
  for (int step = 0; step < 50; ++step) {
    console::Interpret(model, "\x1b[" + std::to_string(1 + random() % 25) + ";1H\x1b[0;44m" +
                                  std::string(random() % 10, 'x') + "\x1b[K");
    frames += render::Frame(model, front, kNoErase);
  }
  EXPECT_EQ(frames.find("\x1b[K"), std::string::npos);
  for (std::size_t at = frames.find("\x1b["); at != std::string::npos;
       at = frames.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < frames.size() && frames[end] >= '0' && frames[end] <= '9') ++end;
    EXPECT_FALSE(end < frames.size() && frames[end] == 'X') << "an ECH: no erase of cells either";
  }
  // Where it erases in the background, the same frames do erase.
  render::FrontBuffer other;
  EXPECT_NE(render::Frame(InterpretedModel(), other, kSixteen).find("\x1b[K"), std::string::npos);
}

// A terminal that takes 7-bit bytes only, with the line drawing of xterm's terminfo entry.
const render::Options kSevenBit{
    .colours = ColourMode::k16,
    .sevenBit = true,
    .lineDrawing = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
    .enterLineDrawing = "\x1b(0",
    .exitLineDrawing = "\x1b(B"};

TEST(RenderOracle, SevenBitOutputDrawsFramesWithLineDrawingAndTheRestAsAscii) {
  // Each frame glyph 0xB3-0xDA as the single line of its shape that DEC special graphics draws,
  // written out by hand from the glyphs.
  const std::u32string kShapes = U"│┤┤┤┐┐┤│┐┘┘┘┐└┴┬├─┼├├└┌┴┬├─┼┴┴┬┬└└┌┌┼┼┘┌";
  ScreenModel model;
  for (int i = 0; i < 256; ++i) {
    console::CellAt(model, 1 + i / 80, 1 + i % 80) = Cell{static_cast<std::uint8_t>(i), 0x1E};
  }
  console::CellAt(model, 10, 1) = Cell{'q', 0x07};  // plain letters after the lines
  console::CellAt(model, 10, 2) = Cell{0xC4, 0x07};
  console::CellAt(model, 10, 3) = Cell{'x', 0x07};
  // GNU screen's entry: SO and SI, after enacs has made G1 the line-drawing set.
  const render::Options shiftOut{.colours = ColourMode::k16,
                                 .sevenBit = true,
                                 .lineDrawing = kSevenBit.lineDrawing,
                                 .enterLineDrawing = "\x0e",
                                 .exitLineDrawing = "\x0f",
                                 .enableLineDrawing = "\x1b(B\x1b)0"};
  for (const render::Options& options : {kSevenBit, shiftOut, render::Options{.sevenBit = true}}) {
    const bool lines = !options.enterLineDrawing.empty();
    render::FrontBuffer front;
    const std::string frame = render::Frame(model, front, options);
    for (unsigned char byte : frame) ASSERT_LT(byte, 0x80) << "lines " << lines;
    Terminal terminal(console::kRows, console::kColumns);
    terminal.Feed(frame);
    auto GlyphAt = [&](int i) -> char32_t { return terminal.At(1 + i / 80, 1 + i % 80).chars[0]; };
    for (int i = 0; i < 256; ++i) {
      const char32_t seen = GlyphAt(i);
      if (i >= 0xB3 && i <= 0xDA && i != 0xB0 && i != 0xB1 && i != 0xB2) {
        const char32_t shape = kShapes[static_cast<std::size_t>(i - 0xB3)];
        const char32_t ascii = i == 0xCD       ? U'='
                               : shape == U'─' ? U'-'
                               : shape == U'│' ? U'|'
                                               : U'+';
        EXPECT_EQ(seen, lines ? shape : ascii) << "glyph " << i << " lines " << lines;
      } else if (i >= 0x20 && i < 0x7F) {
        EXPECT_EQ(seen, static_cast<char32_t>(i)) << "glyph " << i;
      } else {
        EXPECT_TRUE(seen == 0 || (seen >= 0x20 && seen < 0x7F))
            << "glyph " << i << ": " << int(seen);
      }
    }
    // Nearest ASCII, by hand: an accented letter, shades and blocks, a fraction.
    EXPECT_EQ(GlyphAt(0x82), U'e');  // é
    EXPECT_EQ(GlyphAt(0x8E), U'A');  // Ä
    EXPECT_EQ(GlyphAt(0xB0), U'.');  // ░
    EXPECT_EQ(GlyphAt(0xB2), U'#');  // ▓
    EXPECT_EQ(GlyphAt(0xDB), U'#');  // █
    EXPECT_EQ(GlyphAt(0xAB), U'?');  // ½
    EXPECT_EQ(terminal.At(10, 1).chars[0], U'q');
    EXPECT_EQ(terminal.At(10, 2).chars[0], lines ? U'─' : U'-');
    EXPECT_EQ(terminal.At(10, 3).chars[0], U'x');
    EXPECT_EQ(terminal.At(1, 0x41 + 1).fg.indexed.idx, 11) << "colours as ever: a yellow A";
    // The frame leaves the terminal in its usual character set.
    terminal.Feed("\x1b[20;1Hqx");
    EXPECT_EQ(terminal.At(20, 1).chars[0], U'q');
  }
}

}  // namespace

namespace {

// Where the locale is ISO-8859-1, every glyph that set has is sent as its byte (é as é, not as
// e), frame lines still through line drawing, the rest as ASCII; never a C1 byte.
TEST(RenderOracle, InAnEightBitLocaleItsOwnCharactersAreShownAsThemselves) {
  std::array<char32_t, 128> latin1{};
  for (int i = 0; i < 128; ++i) latin1[static_cast<std::size_t>(i)] = 0x80 + i;
  const auto charset = console::CharsetOf(latin1);
  ASSERT_TRUE(charset.has_value());
  render::Options options = kSevenBit;
  options.charset = &*charset;
  ScreenModel model;
  for (int i = 0; i < 256; ++i) {
    console::CellAt(model, 1 + i / 80, 1 + i % 80) = Cell{static_cast<std::uint8_t>(i), 0x1E};
  }
  render::FrontBuffer front;
  const std::string frame = render::Frame(model, front, options);
  for (unsigned char byte : frame) ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << int(byte);
  const std::string shown = Latin1ToUtf8(frame);
  ASSERT_FALSE(shown.empty()) << "iconv cannot convert from ISO-8859-1";
  Terminal terminal(console::kRows, console::kColumns);
  terminal.Feed(shown);
  for (int i = 0x80; i < 256; ++i) {
    const char32_t character = console::kCp437ToUnicode[static_cast<std::size_t>(i)];
    const char32_t seen = terminal.At(1 + i / 80, 1 + i % 80).chars[0];
    if (character >= 0xA0 && character <= 0xFF) {
      EXPECT_EQ(seen, character) << "glyph " << i;
    } else if (i >= 0xB3 && i <= 0xDA) {
      EXPECT_TRUE(seen >= 0x2500 && seen <= 0x257F) << "glyph " << i << ": " << int(seen);
    } else {
      EXPECT_TRUE(seen == 0 || (seen >= 0x20 && seen < 0x7F)) << "glyph " << i << ": " << int(seen);
    }
  }
  EXPECT_EQ(terminal.At(2, 0x82 - 80 + 1).chars[0], U'é');
  EXPECT_EQ(terminal.At(1, 0x41 + 1).fg.indexed.idx, 11) << "colours as ever: a yellow A";
}

}  // namespace
