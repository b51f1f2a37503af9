// Every Screen of the issue, drawn two independent ways: by the console model, and by a real
// terminal emulator (libvterm) fed the frames the terminal backend sends for that model. They
// must agree in every cell, after full repaints and after the diffs from one Screen to the next.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/screen_model.h"
#include "content/units.h"
#include "support/pc_colour_facts.h"
#include "terminal/renderer.h"

namespace {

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
    if (index < 8) return testing_support::kAnsiToPc[index] + (bold ? 8 : 0);
    if (index < 16) return testing_support::kAnsiToPc[index - 8] + 8;
    return -1;
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  const int i = testing_support::ExactVga(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  if (i < 0) return -1;
  return i + (bold && i < 8 ? 8 : 0);  // the renderer never sends bold; a Screen may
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
    const auto& g = testing_support::kVga[7];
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
  terminal::render::FrontBuffer front;
  terminal::render::Options options;
  options.colours = trueColour ? terminal::ColourMode::k24Bit : terminal::ColourMode::k16;
  int checked = 0;
  for (const Named& s : IssueScreens()) {
    // Each Screen as WriteScreen writes it, on top of what came before: a diff frame.
    console::Interpret(model, s.screen);
    console::Interpret(model, "\n");
    std::string frame = terminal::render::Frame(model, front, options);
    vterm_input_write(vt, frame.data(), frame.size());
    ASSERT_EQ(Mismatch(vt, screen, model, trueColour), "") << s.name << " (after a diff)";
    // And the same model repainted in full on a fresh terminal.
    VTerm* fresh = vterm_new(console::kRows, console::kColumns);
    vterm_set_utf8(fresh, 1);
    VTermScreen* freshScreen = vterm_obtain_screen(fresh);
    vterm_screen_reset(freshScreen, 1);
    terminal::render::FrontBuffer unknown;
    frame = terminal::render::Frame(model, unknown, options);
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

// ---- The Linux console's colour rules ----

// A small interpreter of what the frames hold, by the Linux console's SGR rules: 90-97 set the
// colour and intensity, 30-37 the colour alone (intensity is kept), 1 sets intensity, 22 clears
// it, 0 resets all. Written from those rules alone, not from the renderer.
struct LinuxCell {
  char32_t character = U' ';
  bool intense = false;
  int foreground = 7;  // ANSI colour number 0-7
  int background = 0;
};

class LinuxConsole {
 public:
  LinuxConsole() : cells_(console::kRows * console::kColumns) {}

  void Feed(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        at = ControlSequence(bytes, at + 2);
      } else if (byte == '\r') {
        column_ = 1, ++at;
      } else if (byte == '\n') {
        ++row_, ++at;
      } else {
        Put(DecodeUtf8(bytes, at));
      }
    }
  }
  const LinuxCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)];
  }
  std::string problem;  // the first sequence the Linux console would not show as meant

 private:
  static char32_t DecodeUtf8(const std::string& s, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(s[at++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> extra);
    for (int i = 0; i < extra && at < s.size(); ++i) {
      c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
    }
    return c;
  }
  void Put(char32_t c) {
    if (row_ >= 1 && row_ <= console::kRows && column_ >= 1 && column_ <= console::kColumns) {
      cells_[static_cast<std::size_t>((row_ - 1) * console::kColumns + column_ - 1)] =
          LinuxCell{c, intense_, foreground_, background_};
    }
    ++column_;
  }
  std::size_t ControlSequence(const std::string& s, std::size_t at) {
    std::vector<int> p;
    int current = -1;
    bool isPrivate = false;
    for (; at < s.size(); ++at) {
      const char c = s[at];
      if (c >= '0' && c <= '9') {
        current = (current < 0 ? 0 : current) * 10 + (c - '0');
      } else if (c == ';') {
        p.push_back(current < 0 ? 0 : current), current = -1;
      } else if (c == '?') {
        isPrivate = true;
      } else {
        break;
      }
    }
    p.push_back(current);
    const char final = at < s.size() ? s[at] : 0;
    auto number = [&](std::size_t i, int otherwise) {
      return i < p.size() && p[i] > 0 ? p[i] : otherwise;
    };
    if (isPrivate) return at + 1;
    switch (final) {
      case 'm':
        Sgr(p);
        break;
      case 'H':
        row_ = number(0, 1), column_ = number(1, 1);
        break;
      case 'C':
        column_ += number(0, 1);
        break;
      case 'K':
        for (int c = column_; c <= console::kColumns; ++c) {
          cells_[static_cast<std::size_t>((row_ - 1) * console::kColumns + c - 1)] =
              LinuxCell{U' ', false, foreground_, background_};
        }
        break;
      case 'J':
        for (LinuxCell& cell : cells_) cell = LinuxCell{U' ', false, foreground_, background_};
        break;
      default:
        if (problem.empty()) problem = std::string("an unexpected sequence ending in ") + final;
    }
    return at + 1;
  }
  void Sgr(const std::vector<int>& p) {
    for (int v : p) {
      if (v <= 0) {
        intense_ = false, foreground_ = 7, background_ = 0;
      } else if (v == 1) {
        intense_ = true;
      } else if (v == 22) {
        intense_ = false;
      } else if (v >= 30 && v <= 37) {
        foreground_ = v - 30;  // the colour alone: intensity stays as it was
      } else if (v >= 90 && v <= 97) {
        foreground_ = v - 90, intense_ = true;
      } else if (v >= 40 && v <= 47) {
        background_ = v - 40;
      } else if (v != 5 && v != 25 && problem.empty()) {
        problem = "SGR " + std::to_string(v) + ", which the Linux console shows otherwise";
      }
    }
  }

  std::vector<LinuxCell> cells_;
  int row_ = 1, column_ = 1;
  bool intense_ = false;
  int foreground_ = 7, background_ = 0;
};

// The first glyph the Linux console shows at another intensity or colour than the model's.
std::string LinuxMismatch(const LinuxConsole& linux, const console::ScreenModel& model) {
  if (!linux.problem.empty()) return linux.problem;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell want = console::CellAt(model, row, column);
      const LinuxCell& seen = linux.At(row, column);
      const bool blank = IsBlank(console::kCp437ToUnicode[want.glyph]);
      const int foreground = testing_support::kAnsiToPc[seen.foreground] + (seen.intense ? 8 : 0);
      if (testing_support::kAnsiToPc[seen.background] != ((want.colour >> 4) & 7) ||
          (!blank && foreground != (want.colour & 15))) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) +
               ": want colour " + std::to_string(want.colour & 0x7F) +
               ", the Linux console shows foreground " + std::to_string(foreground) +
               (seen.intense ? " (intense)" : "") + " on " +
               std::to_string(testing_support::kAnsiToPc[seen.background]);
      }
    }
  }
  return {};
}

TEST(LinuxConsole, EveryGlyphOfEveryScreenAtItsIntendedIntensity) {
  console::ScreenModel model;
  console::ResetModel(model);
  terminal::render::FrontBuffer front;
  terminal::render::Options options;  // what TERM=linux gets: 16 colours
  ASSERT_EQ(options.colours, terminal::ColourMode::k16);
  LinuxConsole linux;
  int checked = 0;
  for (const Named& s : IssueScreens()) {
    console::Interpret(model, s.screen);
    console::Interpret(model, "\n");
    linux.Feed(terminal::render::Frame(model, front, options));
    ASSERT_EQ(LinuxMismatch(linux, model), "") << s.name << " (after a diff)";
    terminal::render::FrontBuffer unknown;
    LinuxConsole fresh;
    fresh.Feed(terminal::render::Frame(model, unknown, options));
    ASSERT_EQ(LinuxMismatch(fresh, model), "") << s.name << " (full repaint)";
    ++checked;
  }
  EXPECT_EQ(checked, 313);
}

}  // namespace
