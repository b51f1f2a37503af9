// A small program on the terminal console, for the end-to-end scripts in tests/e2e/: a test
// picture (every glyph, every colour, the last column and row), every key shown as the bytes the
// console gave for it, and every way out of the program.
//
// Keys: q ExitProgram(0); r return from main with status 7; c a crash (a bad pointer);
// a abort(); t the paced title test (3,600 escape sequences, timed); p a pop-up through
// the window operations; b the bell. Every key, these included, is logged on row 22 as its
// bytes: "0+59" is an extended key whose scan code was waiting (KeyWaiting) after its 0. Row 23
// shows how long the last title took; the title itself waits for a key.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "terminal/terminal.h"

namespace {

std::string g_log;
std::string g_title;  // how long the last title took to draw

std::string At(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void DrawPicture() {
  std::string s = "\x1b[0;44m\x1b[2J\x1b[1;33m";
  s += At(1, 1) + "Console demo: q quit, r return, c crash, a abort, t title, p pop-up, b bell";
  // A double frame around the glyph table, drawn in the page's own box glyphs.
  s += "\x1b[0;36;44m" + At(3, 7) + "\xC9";
  for (int i = 0; i < 66; ++i) s += "\xCD";
  s += "\xBB";
  for (int row = 4; row <= 7; ++row) s += At(row, 7) + "\xBA" + At(row, 74) + "\xBA";
  s += At(8, 7) + "\xC8";
  for (int i = 0; i < 66; ++i) s += "\xCD";
  s += "\xBC";
  // Every foreground on every background, and the blinking forms.
  static constexpr int kAnsi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  for (int background = 0; background < 8; ++background) {
    s += At(10 + background, 9);
    for (int foreground = 0; foreground < 16; ++foreground) {
      s += "\x1b[0;" + std::string(foreground >= 8 ? "1;" : "") +
           std::to_string(kAnsi[foreground & 7]) + ";" + std::to_string(kAnsi[background] + 10) +
           "m" + "Aa";
    }
  }
  s += At(18, 9) + "\x1b[0;5;1;31;47mBlinking\x1b[0;5;32;40m Blinking";
  s += "\x1b[0;44m";
  console::WriteText(s);
  // The corners: the last column of the first row, and both ends of the last row, placed
  // straight into the cells (output that reaches the last cell scrolls the screen, as on the PC).
  static constexpr std::uint8_t kCorner[2] = {0xB1, 0x4F};
  console::RestoreRegion(80, 1, 80, 1, kCorner);
  console::RestoreRegion(1, 25, 1, 25, kCorner);
  console::RestoreRegion(80, 25, 80, 25, kCorner);
  // Every code page 437 byte, 0x00-0xFF, straight into the cells (output would take 0x0A, 0x0D
  // and 0x1B as controls).
  std::uint8_t cells[4 * 64 * 2];
  for (int i = 0; i < 256; ++i) {
    cells[2 * i] = static_cast<std::uint8_t>(i);
    cells[2 * i + 1] = 0x1F;
  }
  console::RestoreRegion(9, 4, 72, 7, cells);
}

void ShowLog() {
  std::string line = "KEYS:" + g_log;
  if (line.size() > 79) line = "KEYS: ..." + line.substr(line.size() - 70);
  line.resize(79, ' ');
  std::string title = g_title;
  title.resize(20, ' ');
  console::WriteText("\x1b[0;1;37;40m" + At(22, 1) + line + At(23, 1) + title + "\x1b[0;44m" +
                     At(24, 10));
}

// A stand-in for the animated title, as long to draw: 3,600 escape sequences and 800 glyphs.
std::string SyntheticTitle() {
  std::string s = "\x1b[0m\x1b[2J";
  int sequences = 2;
  static constexpr const char* kColours[] = {"31", "33", "32", "36", "34", "35"};
  for (int i = 0; i < 800; ++i) {
    const int row = 8 + i / 80;
    const int column = 1 + i % 80;
    s += At(row, column);                                   // 1
    s += std::string("\x1b[0;1;") + kColours[i % 6] + "m";  // 2
    s += "\x1b[s\x1b[u";                                    // 3, 4
    s += "\xDB";
    sequences += 4;
  }
  while (sequences < 3600) {
    s += "\x1b[s";
    ++sequences;
  }
  s += "\x1b[0m" + At(25, 1);
  return s;
}

void TitleTest() {
  const std::string title = SyntheticTitle();
  const auto start = std::chrono::steady_clock::now();
  console::WriteAnimatedScreen(title.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[40];
  std::snprintf(text, sizeof text, "TITLE %.2f s", seconds);
  g_title = text;
  console::ReadKey();
  DrawPicture();
}

void PopUp() {
  static std::uint8_t saved[41 * 7 * 2];
  console::SaveRegion(20, 8, 60, 14, saved);
  console::SetWindow(20, 8, 60, 14);
  console::SetTextBackground(1);
  console::SetTextColor(14);
  console::ClearWindow();
  console::WindowWrite("POP-UP: press a key");
  console::ReadKey();
  console::RestoreRegion(20, 8, 60, 14, saved);
  console::SetWindow(1, 1, 80, 25);
}

}  // namespace

int main() {
  terminal::Start();
  DrawPicture();
  ShowLog();
  for (;;) {
    const std::uint8_t key = console::ReadKey();
    if (key == 0) {
      const bool waiting = console::KeyWaiting();
      const std::uint8_t scan = console::ReadKey();
      g_log += waiting ? " 0+" : " 0-";
      g_log += std::to_string(scan);
    } else {
      g_log += ' ';
      g_log += std::to_string(key);
    }
    ShowLog();
    switch (key) {
      case 'q':
        console::ExitProgram(0);
      case 'r':
        return 7;
      case 'c': {
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
        break;
      }
      case 'a':
        std::abort();
      case 't':
        TitleTest();
        ShowLog();
        break;
      case 'p':
        PopUp();
        ShowLog();
        break;
      case 'b':
        console::WindowWrite("\a");
        break;
      default:
        break;
    }
  }
}
