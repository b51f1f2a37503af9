// What the reader sends a real terminal: the built binary on a pseudo-terminal, its bytes fed to
// libvterm (a terminal emulator of its own). One frame per key wait: a page turn writes each cell
// of the new page at most once and leaves the unchanged page prompt alone.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "console/screen_model.h"
#include "content/shell_texts.h"
#include "content/units.h"
#include "e2e/pty_session.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// What the terminal did to each cell while it was watched: glyphs put, erases, and whether a
// cell was touched again after a glyph was put on it or after a second erase (a clear and then
// the cell's glyph is one drawing; a glyph erased or drawn over is two).
struct Tally {
  int puts[kRows][kColumns] = {};
  int erases[kRows][kColumns] = {};
  bool again[kRows][kColumns] = {};
};

int CountPut(VTermGlyphInfo*, VTermPos pos, void* user) {
  auto* tally = static_cast<Tally*>(user);
  if (pos.row >= 0 && pos.row < kRows && pos.col >= 0 && pos.col < kColumns) {
    if (tally->puts[pos.row][pos.col] > 0) tally->again[pos.row][pos.col] = true;
    ++tally->puts[pos.row][pos.col];
  }
  return 1;
}

int CountErase(VTermRect rect, int, void* user) {
  auto* tally = static_cast<Tally*>(user);
  for (int row = rect.start_row; row < rect.end_row && row < kRows; ++row) {
    for (int col = rect.start_col; col < rect.end_col && col < kColumns; ++col) {
      if (tally->puts[row][col] + tally->erases[row][col] > 0) tally->again[row][col] = true;
      ++tally->erases[row][col];
    }
  }
  return 1;
}

// A terminal emulator that shows the screen, and a second one that only tallies what the bytes
// do to each cell.
struct Terminals {
  VTerm* shown = vterm_new(kRows, kColumns);
  VTerm* counted = vterm_new(kRows, kColumns);
  VTermStateCallbacks callbacks{};
  Tally tally;

  Terminals() {
    vterm_set_utf8(shown, 1);
    vterm_screen_reset(vterm_obtain_screen(shown), 1);
    vterm_set_utf8(counted, 1);
    callbacks.putglyph = CountPut;
    callbacks.erase = CountErase;
    VTermState* state = vterm_obtain_state(counted);
    vterm_state_set_callbacks(state, &callbacks, &tally);
    vterm_state_reset(state, 1);
  }
  ~Terminals() {
    vterm_free(shown);
    vterm_free(counted);
  }
  Terminals(const Terminals&) = delete;
  Terminals& operator=(const Terminals&) = delete;

  // Cells (row,column) that the bytes since the tally was reset drew more than once: a screen
  // sent in more than one frame.
  std::string TouchedTwice() const {
    std::string cells;
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kColumns; ++col) {
        if (tally.again[row][col]) {
          cells += " " + std::to_string(row + 1) + "," + std::to_string(col + 1);
        }
      }
    }
    return cells;
  }
  std::string Text() {
    std::string text;
    for (int row = 1; row <= kRows; ++row) text += Row(row) + "\n";
    return text;
  }
  void Feed(const std::string& bytes, bool count) {
    vterm_input_write(shown, bytes.data(), bytes.size());
    if (count) tally = Tally{};
    vterm_input_write(counted, bytes.data(), bytes.size());
  }
  std::string Row(int row) {
    std::string text;
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(vterm_obtain_screen(shown), VTermPos{row - 1, col}, &cell);
      console::AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    return text;
  }
};

// A text page's line as the terminal shows it: its glyphs, then blanks to the right edge.
std::string ShownLine(std::string_view line) {
  std::string text = console::Cp437ToUtf8(line);
  text.append(static_cast<std::size_t>(kColumns) - line.size(), ' ');
  return text;
}

std::vector<std::string> PageLines(content::Screen page) {
  std::string_view text(page);
  text.remove_prefix(4);  // the clear-screen sequence every page begins with
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

TEST(PtyFrames, APageTurnSendsTheNewPageOnceAndLeavesThePromptAlone) {
  pty::Session reader;
  ASSERT_TRUE(pty::Start(reader, {QW_BINARY_DIR "/src/quillwire", "/0"}, kColumns, kRows));
  Terminals terminal;
  terminal.Feed(pty::ReadUntilWaiting(reader), false);  // Page One
  ASSERT_TRUE(pty::Send(reader, "e"));
  terminal.Feed(pty::ReadUntilWaiting(reader), false);  // section E's menu
  ASSERT_TRUE(pty::Send(reader, "a"));
  terminal.Feed(pty::ReadUntilWaiting(reader), false);  // its first article, page 1
  // The first two full pages in a row, so that the prompt stays on row 25 across the turn.
  const content::Article& article = content::kUnitE.articles[0];
  std::size_t page = 0;
  while (page + 1 < article.pages.size() && (PageLines(article.pages[page]).size() != 22 ||
                                             PageLines(article.pages[page + 1]).size() != 22)) {
    ++page;
  }
  ASSERT_LT(page + 1, article.pages.size()) << "two full text pages in a row";
  for (std::size_t k = 0; k < page; ++k) {
    ASSERT_TRUE(pty::Send(reader, "d"));
    terminal.Feed(pty::ReadUntilWaiting(reader), false);
  }
  const std::string prompt = ShownLine(content::kPagePrompt.substr(1));
  ASSERT_EQ(terminal.Row(kRows), prompt) << "page " << page + 1 << "'s prompt";

  ASSERT_TRUE(pty::Send(reader, "d"));
  const std::string turn = pty::ReadUntilWaiting(reader);
  terminal.Feed(turn, true);
  pty::End(reader);

  const std::vector<std::string> lines = PageLines(article.pages[page + 1]);
  ASSERT_EQ(lines.size(), 22u) << "a full text page, so that the prompt stays on row 25";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(terminal.Row(static_cast<int>(i) + 1), ShownLine(lines[i])) << "row " << i + 1;
  }
  EXPECT_EQ(terminal.Row(kRows), prompt);
  EXPECT_EQ(terminal.TouchedTwice(), "") << "cells written or erased more than once";
  std::string promptTouched;
  for (int col = 0; col < kColumns; ++col) {
    if (terminal.tally.puts[kRows - 1][col] + terminal.tally.erases[kRows - 1][col] > 0) {
      promptTouched += " " + std::to_string(col + 1);
    }
  }
  EXPECT_EQ(promptTouched, "") << "columns of the unchanged prompt erased or written again";
  std::cout << "[ bytes    ] page turn: " << turn.size() << "\n";
}

// The screen as the console draws it from these Screens, each written as WriteScreen does.
std::string ModelText(std::initializer_list<content::Screen> screens) {
  console::ScreenModel model;
  console::ResetModel(model);
  for (content::Screen screen : screens) {
    console::Interpret(model, screen);
    console::Interpret(model, "\n");
  }
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      console::AppendUtf8(text,
                          console::kCp437ToUnicode[console::CellAt(model, row, column).glyph]);
    }
    text += "\n";
  }
  return text;
}

// Empty when the two screens' texts agree; otherwise the first rows that differ, both ways.
std::string Difference(const std::string& shown, const std::string& expected) {
  std::istringstream a(shown), b(expected);
  std::string out, left, right;
  int differing = 0;
  for (int row = 1; std::getline(a, left) && std::getline(b, right); ++row) {
    if (left != right && differing++ < 3) {
      out += "\nrow " + std::to_string(row) + " shows:   " + left + "\nrow " + std::to_string(row) +
             " expected: " + right;
    }
  }
  return out;
}

// Screens full of escape sequences (a section menu, an advertisement) reach the terminal as one
// frame each, complete: no cell is drawn in one frame and drawn again in the next.
TEST(PtyFrames, AMenuAndAnAdvertisementArriveAsOneFrameEach) {
  pty::Session reader;
  ASSERT_TRUE(pty::Start(reader, {QW_BINARY_DIR "/src/quillwire", "/0"}, kColumns, kRows));
  Terminals terminal;
  terminal.Feed(pty::ReadUntilWaiting(reader), false);  // Page One
  struct Step {
    const char* key;
    const char* what;
    std::string shows;
  };
  const Step steps[] = {
      {"b", "section B's menu", ModelText({content::kUnitB.menu})},
      {"a", "its first advertisement", ModelText({content::kUnitB.others[0]})},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(pty::Send(reader, step.key));
    terminal.Feed(pty::ReadUntilWaiting(reader), true);
    EXPECT_EQ(Difference(terminal.Text(), step.shows), "") << step.what;
    EXPECT_EQ(terminal.TouchedTwice(), "") << step.what << ": cells drawn in more than one frame";
  }
  pty::End(reader);
}

// Two ESCs are two keys however they come: in one read (tmux passes two ESCs pressed within its
// escape time in one write) or a few milliseconds apart in two (as a terminal sends each at
// once), each a lone ESC that starts no sequence. On an advertisement the first goes back to
// section B's menu and the second to Page One.
TEST(PtyFrames, TwoEscapesGoBackTwoLevelsInOneReadOrTwo) {
  for (const bool joined : {true, false}) {
    SCOPED_TRACE(joined ? "in one read" : "5 ms apart");
    pty::Session reader;
    ASSERT_TRUE(pty::Start(reader, {QW_BINARY_DIR "/src/quillwire", "/0"}, kColumns, kRows));
    Terminals terminal;
    terminal.Feed(pty::ReadUntilWaiting(reader), false);  // Page One
    for (const char* key : {"b", "a"}) {                  // section B, its first advertisement
      ASSERT_TRUE(pty::Send(reader, key));
      terminal.Feed(pty::ReadUntilWaiting(reader), false);
    }
    ASSERT_EQ(Difference(terminal.Text(), ModelText({content::kUnitB.others[0]})), "");
    if (joined) {
      ASSERT_TRUE(pty::Send(reader, "\x1b\x1b"));
    } else {
      ASSERT_TRUE(pty::Send(reader, "\x1b"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(pty::Send(reader, "\x1b"));
    }
    terminal.Feed(pty::ReadUntilWaiting(reader, std::chrono::milliseconds(300)), false);
    EXPECT_EQ(Difference(terminal.Text(), ModelText({content::kPageOneScreen})), "")
        << "not back at Page One";
    pty::End(reader);
  }
}

// The animated title is drawn stroke by stroke for two seconds or more; a key typed meanwhile
// neither cuts it short nor skips the masthead: the wait after the title discards it.
TEST(PtyFrames, OnlyTheTitleIsPacedAndAKeyTypedDuringItIsDiscarded) {
  pty::Session reader;
  ASSERT_TRUE(pty::Start(reader, {QW_BINARY_DIR "/src/quillwire"}, kColumns, kRows));
  Terminals terminal;
  std::string early = pty::ReadBytes(reader, 1, std::chrono::seconds(5));
  const pty::Clock::time_point first = reader.lastByte;
  early +=
      pty::ReadUntilWaiting(reader, std::chrono::milliseconds(40), std::chrono::milliseconds(300));
  terminal.Feed(early, false);
  const std::string masthead = ModelText({content::kIntroScreen, content::kMastheadScreen});
  EXPECT_TRUE(terminal.Text() != ModelText({content::kIntroScreen})) << "the title came at once";
  ASSERT_TRUE(pty::Send(reader, "x"));  // typed while the title draws
  terminal.Feed(pty::ReadUntilWaiting(reader, std::chrono::milliseconds(400)), false);
  const double seconds = std::chrono::duration<double>(reader.lastByte - first).count();
  EXPECT_GE(seconds, 2.0) << "the title's drawing time";
  EXPECT_EQ(Difference(terminal.Text(), ModelText({content::kIntroScreen})), "")
      << "the title, complete, waits";
  ASSERT_TRUE(pty::Send(reader, "x"));
  terminal.Feed(pty::ReadUntilWaiting(reader), true);
  EXPECT_EQ(Difference(terminal.Text(), masthead), "");
  EXPECT_EQ(terminal.TouchedTwice(), "") << "the masthead is no animation: one frame";
  std::cout << "[ time     ] the title drew in " << seconds << " s\n";
  pty::End(reader);
}

// ---- Bytes sent, each beside its yardstick ----
// These figures do not move with the machine: the same frames are the same bytes anywhere.

// The screen's text as a file would hold it: each row without its trailing blanks, and no empty
// rows after the last line.
std::string ShownText(Terminals& terminal) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = terminal.Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// What less sends to show the first screen of a file holding `text`, on an 80x25 terminal.
std::size_t LessBytes(const std::string& text) {
  const std::string path = "/tmp/quillwire-frames-" + std::to_string(getpid()) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  for (const char* variable : {"LESS", "LESSOPEN", "LESSCLOSE"}) ::unsetenv(variable);
  ::setenv("LESSHISTFILE", "-", 1);
  pty::Session less;
  std::size_t bytes = 0;
  if (pty::Start(less, {"/usr/bin/less", path}, kColumns, kRows)) {
    // less waits for a key in a plain read, which the key-wait check does not take for one:
    // its first screen is all it writes in the time given.
    bytes =
        pty::ReadUntilWaiting(less, std::chrono::milliseconds(150), std::chrono::seconds(2)).size();
    pty::End(less);
  }
  unlink(path.c_str());
  return bytes;
}

// Page One's first frame, whole screen and all, takes no more bytes than its Screen itself, in
// every colour mode: the 16 colours of the Linux console and of xterm's own TERM, xterm's colour
// cube and 24-bit colour (where the longer colours are paid for by repeating each run of a
// frame line's glyph).
TEST(PtyBytes, PageOnesFirstFrameIsNoLongerThanItsScreen) {
  const std::size_t screen = console::Cp437ToUtf8(content::kPageOneScreen).size();
  struct Case {
    const char* term;
    const char* colourTerm;
  };
  for (const Case& c : {Case{"linux", ""}, Case{"xterm", ""}, Case{"xterm-256color", ""},
                        Case{"xterm-256color", "truecolor"}}) {
    const std::string name =
        std::string(c.term) + (*c.colourTerm ? " COLORTERM=" : "") + c.colourTerm;
    pty::Session reader;
    ASSERT_TRUE(
        pty::Start(reader,
                   {"/usr/bin/env", std::string("TERM=") + c.term,
                    std::string("COLORTERM=") + c.colourTerm, QW_BINARY_DIR "/src/quillwire", "/0"},
                   kColumns, kRows));
    Terminals terminal;
    const std::string frame = pty::ReadUntilWaiting(reader);
    terminal.Feed(frame, false);
    pty::End(reader);
    EXPECT_EQ(Difference(terminal.Text(), ModelText({content::kPageOneScreen})), "") << name;
    EXPECT_LE(frame.size(), screen) << name << ": Page One's first frame against its Screen";
    std::cout << "[ bytes    ] Page One's first frame under TERM=" << name << ": " << frame.size()
              << ", its Screen as UTF-8 " << screen << "\n";
  }
}

// A page turn (section E's first article, page 1 to 2) sends no more than less does to show the
// same page, as the reader shows it, prompt and all.
TEST(PtyBytes, APageTurnSendsNoMoreThanLessShowingTheSamePage) {
  pty::Session reader;
  ASSERT_TRUE(pty::Start(reader, {QW_BINARY_DIR "/src/quillwire", "/0"}, kColumns, kRows));
  Terminals terminal;
  for (const char* key : {"", "e", "a"}) {
    if (*key != '\0') {
      ASSERT_TRUE(pty::Send(reader, key));
    }
    terminal.Feed(pty::ReadUntilWaiting(reader), false);
  }
  ASSERT_TRUE(pty::Send(reader, "d"));
  const std::string turn = pty::ReadUntilWaiting(reader);
  terminal.Feed(turn, false);
  pty::End(reader);
  const std::vector<std::string> lines = PageLines(content::kUnitE.articles[0].pages[1]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(terminal.Row(static_cast<int>(i) + 1), ShownLine(lines[i]))
        << "page 2, row " << i + 1;
  }
  const std::size_t less = LessBytes(ShownText(terminal));
  ASSERT_GT(less, 0u) << "less did not start";
  EXPECT_LE(turn.size(), less) << "the page turn against less showing the same page";
  std::cout << "[ bytes    ] page turn: " << turn.size() << ", less for the same page " << less
            << "\n";
}

// Twenty-five pages at 100x30 (section V's longest article, its first page and 24 turns), where
// the screen sits in a margin and rows end by ECH: at most 1.30 times the pages' text.
TEST(PtyBytes, AWalkOnAWiderTerminalStaysWithinAThirdOverItsText) {
  const content::Article& longest = content::kUnitV.articles[0];
  ASSERT_GE(longest.pages.size(), 25u);
  pty::Session reader;
  ASSERT_TRUE(pty::Start(reader, {QW_BINARY_DIR "/src/quillwire", "/0"}, 100, 30));
  pty::ReadUntilWaiting(reader);
  ASSERT_TRUE(pty::Send(reader, "v"));
  pty::ReadUntilWaiting(reader);
  std::size_t sent = 0, text = 0;
  for (std::size_t page = 0; page < 25; ++page) {
    ASSERT_TRUE(pty::Send(reader, page == 0 ? "a" : "d"));
    sent += pty::ReadUntilWaiting(reader).size();
    text += console::Cp437ToUtf8(std::string(longest.pages[page]).substr(4)).size();
  }
  pty::End(reader);
  EXPECT_LE(static_cast<double>(sent), 1.30 * static_cast<double>(text));
  std::cout << "[ bytes    ] 25-page walk at 100x30: " << sent << ", the pages' text " << text
            << "\n";
}

}  // namespace
