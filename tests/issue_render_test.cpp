// Every Screen of the issue, drawn two independent ways: by the console model, and by a real
// terminal emulator (libvterm) fed the frames the terminal backend sends for that model. They
// must agree in every cell, after full repaints and after the diffs from one Screen to the next.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/renderer.h"
#include "console/screen_model.h"
#include "content/units.h"

namespace {

// Colour numbers of SGR 30-37 as PC colour numbers.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Named {
  std::string name;
  content::Screen screen;
};

std::vector<Named> IssueScreens() {
  std::vector<Named> all;
  for (const content::ContentUnit* unit : content::AllUnits()) {
    const std::string u(unit->name);
    if (unit->menu != nullptr) all.push_back({u + " menu", unit->menu});
    for (std::size_t a = 0; a < unit->articles.size(); ++a) {
      for (std::size_t p = 0; p < unit->articles[a].pages.size(); ++p) {
        all.push_back({u + " article " + std::to_string(a) + " page " + std::to_string(p),
                       unit->articles[a].pages[p]});
      }
    }
    for (const content::PageTable& table : unit->uncountedArticles) {
      for (std::size_t p = 0; p < table.size(); ++p) {
        all.push_back({u + " picture page " + std::to_string(p), table[p]});
      }
    }
    for (std::size_t i = 0; i < unit->others.size(); ++i) {
      all.push_back({u + " screen " + std::to_string(i), unit->others[i]});
    }
    for (std::size_t i = 0; i < unit->clears.size(); ++i) {
      all.push_back({u + " clear " + std::to_string(i), unit->clears[i]});
    }
  }
  return all;
}

int PcColour(VTermScreen* screen, VTermColor colour, bool bold, bool trueColour) {
  if (VTERM_COLOR_IS_INDEXED(&colour) && !trueColour) {
    const int index = colour.indexed.idx;
    if (index < 8) return kAnsiToPc[index] + (bold ? 8 : 0);
    if (index < 16) return kAnsiToPc[index - 8] + 8;
    return -1;
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  for (int i = 0; i < 16; ++i) {
    const auto& rgb = console::render::kVgaPalette[static_cast<std::size_t>(i)];
    if (colour.rgb.red == rgb[0] && colour.rgb.green == rgb[1] && colour.rgb.blue == rgb[2]) {
      return i + (bold && i < 8 ? 8 : 0);  // the renderer never sends bold; a Screen may
    }
  }
  return -1;
}

bool IsBlank(char32_t c) {
  return c == 0 || c == U' ' || c == 0xA0;
}

// The first cell where the terminal and the model disagree, or empty.
std::string Mismatch(VTerm* vt, VTermScreen* screen, const console::ScreenModel& model,
                     bool trueColour) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
      const console::Cell want = console::CellAt(model, row, column);
      const char32_t wantChar = console::kCp437ToUnicode[want.glyph];
      const char32_t got = cell.chars[0];
      const int fg = PcColour(screen, cell.fg, cell.attrs.bold, trueColour);
      const int bg = PcColour(screen, cell.bg, false, trueColour);
      const bool blank = IsBlank(wantChar) && IsBlank(got);
      const bool same =
          (blank || got == wantChar) && bg == ((want.colour >> 4) & 7) &&
          (blank || (fg == (want.colour & 15) &&
                     static_cast<bool>(cell.attrs.blink) == ((want.colour & 0x80) != 0)));
      if (!same) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": want U+" +
               std::to_string(wantChar) + " colour " + std::to_string(want.colour) + ", got U+" +
               std::to_string(got) + " fg " + std::to_string(fg) + " bg " + std::to_string(bg);
      }
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  if (cursor.row + 1 != model.row || cursor.col + 1 != model.column) {
    return "cursor at " + std::to_string(cursor.row + 1) + "," + std::to_string(cursor.col + 1) +
           ", model's at " + std::to_string(model.row) + "," + std::to_string(model.column);
  }
  return {};
}

// Gives a Screen's bytes to a terminal as they would be sent to one: code page 437 glyphs as
// UTF-8, each line feed as CR LF, and after the whole-screen erase a move home, which the PC's
// erase does by itself. Where the PC differs from a terminal, the terminal's own cursor decides:
// a glyph written in the last column moves the PC to the next row at once (a terminal waits
// for the next glyph), so the terminal is sent CR LF after it; and the PC's one saved position
// ("ESC [ s", which libvterm does not know) is where the terminal's cursor stood, restored by a
// move there.
void FeedAsThePc(VTerm* vt, std::string_view screen) {
  auto send = [vt](std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); };
  auto cursor = [vt] {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
    return position;
  };
  VTermPos saved{0, 0};
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const auto byte = static_cast<unsigned char>(screen[i]);
    if (byte == 0x1B) {
      std::size_t end = i + 2;
      while (end < screen.size() && (screen[end] < 0x40 || screen[end] > 0x7E)) ++end;
      const std::string_view sequence = screen.substr(i, end - i + 1);
      if (sequence == "\x1b[s") {
        saved = cursor();
      } else if (sequence == "\x1b[u") {
        send("\x1b[" + std::to_string(saved.row + 1) + ";" + std::to_string(saved.col + 1) + "H");
      } else {
        send(sequence);
      }
      if (sequence == "\x1b[2J") send("\x1b[H");
      i += sequence.size() - 1;
    } else if (byte == '\n') {
      send("\r\n");
    } else if (byte == '\r') {
      send("\r");
    } else {
      const VTermPos before = cursor();
      std::string glyph;
      console::AppendUtf8(glyph, console::kCp437ToUnicode[byte]);
      send(glyph);
      if (before.col == console::kColumns - 1) send("\r\n");
    }
  }
}

// The interpreter against a terminal emulator of its own: each Screen's bytes, given straight
// to libvterm (no renderer between), must leave the cells the console's interpreter leaves.
TEST(IssueInterpreting, LibvtermDrawsEveryScreenAsTheConsoleDoes) {
  for (const Named& s : IssueScreens()) {
    console::ScreenModel model;
    console::ResetModel(model);
    const std::string bytes = std::string(s.screen) + "\n";
    console::Interpret(model, bytes);
    VTerm* vt = vterm_new(console::kRows, console::kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    // A PC's colours at power-on, which "ESC [ 0 m" goes back to: light grey on black.
    VTermColor grey, black;
    const auto& g = console::render::kVgaPalette[7];
    vterm_color_rgb(&grey, g[0], g[1], g[2]);
    vterm_color_rgb(&black, 0, 0, 0);
    vterm_state_set_default_colors(vterm_obtain_state(vt), &grey, &black);
    vterm_screen_reset(screen, 1);
    FeedAsThePc(vt, bytes);
    EXPECT_EQ(Mismatch(vt, screen, model, false), "") << s.name;
    vterm_free(vt);
  }
}

class IssueRendering : public ::testing::TestWithParam<bool> {};

TEST_P(IssueRendering, TheTerminalShowsWhatTheModelHoldsForEveryScreen) {
  const bool trueColour = GetParam();
  VTerm* vt = vterm_new(console::kRows, console::kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  console::ScreenModel model;
  console::ResetModel(model);
  console::render::FrontBuffer front;
  console::render::Options options;
  options.trueColour = trueColour;
  int checked = 0;
  for (const Named& s : IssueScreens()) {
    // Each Screen as WriteScreen writes it, on top of what came before: a diff frame.
    console::Interpret(model, s.screen);
    console::Interpret(model, "\n");
    std::string frame = console::render::Frame(model, front, options);
    vterm_input_write(vt, frame.data(), frame.size());
    ASSERT_EQ(Mismatch(vt, screen, model, trueColour), "") << s.name << " (after a diff)";
    // And the same model repainted in full on a fresh terminal.
    VTerm* fresh = vterm_new(console::kRows, console::kColumns);
    vterm_set_utf8(fresh, 1);
    VTermScreen* freshScreen = vterm_obtain_screen(fresh);
    vterm_screen_reset(freshScreen, 1);
    console::render::FrontBuffer unknown;
    frame = console::render::Frame(model, unknown, options);
    vterm_input_write(fresh, frame.data(), frame.size());
    ASSERT_EQ(Mismatch(fresh, freshScreen, model, trueColour), "") << s.name << " (full repaint)";
    vterm_free(fresh);
    ++checked;
  }
  EXPECT_EQ(checked, 313);
  vterm_free(vt);
}

INSTANTIATE_TEST_SUITE_P(Colours, IssueRendering, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "TrueColour" : "SixteenColours";
                         });

}  // namespace
