// qwshow: draws one Screen of the compiled issue in the console model and prints the model as
// 25 rows of UTF-8 with 16-colour renditions, for a look in a terminal.
//
//   qwshow --list                 every Screen: unit, key, kind, bytes, source
//   qwshow <unit> <which...>      e.g. "qwshow shell pageone", "qwshow B c", "qwshow V a 3"
//
// <which> is a key from --list ("menu", "a 3", "c", "notice 2", "clear 1", "2"); an item
// letter alone means its first page. After the rows, the cursor position and the Screen's
// size go to standard error.
#include <cstdio>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "console/screen_model.h"
#include "content/issue_index.h"
#include "content/units.h"

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string Sgr(std::uint8_t colour) {
  const int fg = colour & 0x0F;
  const int bg = (colour >> 4) & 0x07;
  std::string s = "\x1b[0;";
  if (colour & 0x80) s += "5;";
  s += std::to_string((fg >= 8 ? 90 : 30) + console::PcToAnsi(fg));
  s += ';' + std::to_string(40 + console::PcToAnsi(bg)) + 'm';
  return s;
}

void Print(const console::ScreenModel& model) {
  std::string out;
  for (int row = 1; row <= console::kRows; ++row) {
    int current = -1;
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = console::CellAt(model, row, column);
      if (cell.colour != current) {
        out += Sgr(cell.colour);
        current = cell.colour;
      }
      console::AppendUtf8(out, console::kCp437ToUnicode[cell.glyph]);
    }
    out += "\x1b[0m\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int List() {
  for (const content::IndexedUnit& unit : content::IssueIndex()) {
    for (const content::IndexedScreen& s : unit.screens) {
      std::printf("%-8.*s %-10.*s %-13.*s %6zu  %.*s%s\n", static_cast<int>(unit.unit->name.size()),
                  unit.unit->name.data(), static_cast<int>(s.key.size()), s.key.data(),
                  static_cast<int>(s.kind.size()), s.kind.data(), std::string_view(s.screen).size(),
                  static_cast<int>(s.source.size()), s.source.data(),
                  s.placeholder ? " (placeholder)" : "");
    }
  }
  if (content::kDraftContent) std::printf("(draft build: missing files are placeholders)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") return List();
  if (argc < 3) {
    std::fprintf(stderr, "usage: qwshow --list | qwshow <unit> <which...>\n");
    return 2;
  }
  const std::string unitName = Lower(argv[1]);
  std::string key;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) key += ' ';
    key += Lower(argv[i]);
  }
  for (const content::IndexedUnit& unit : content::IssueIndex()) {
    if (Lower(unit.unit->name) != unitName) continue;
    const content::IndexedScreen* found = nullptr;
    for (const content::IndexedScreen& s : unit.screens) {
      if (s.key == key || s.key == key + " 1") {
        found = &s;
        break;
      }
    }
    if (found == nullptr && key == "menu" && unit.unit->menu != nullptr) {
      for (const content::IndexedScreen& s : unit.screens) {
        if (s.screen == unit.unit->menu) found = &s;
      }
    }
    if (found == nullptr) {
      std::fprintf(stderr, "qwshow: unit %s has no Screen \"%s\" (see qwshow --list)\n", argv[1],
                   key.c_str());
      return 1;
    }
    console::ScreenModel model;
    console::ResetModel(model);
    const std::string_view bytes(found->screen);
    console::Interpret(model, bytes);
    Print(model);
    std::fprintf(stderr, "%.*s (%.*s, %zu bytes%s): cursor at row %d, column %d\n",
                 static_cast<int>(found->title.size()), found->title.data(),
                 static_cast<int>(found->kind.size()), found->kind.data(), bytes.size(),
                 found->placeholder ? ", placeholder" : "", model.row, model.column);
    return 0;
  }
  std::fprintf(stderr,
               "qwshow: no unit \"%s\" (shell, E, V, F, FA, S, B, H, R, W, N, A, closing)\n",
               argv[1]);
  return 1;
}
