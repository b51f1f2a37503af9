// How fast the console interprets the issue's Screens, beside libvterm parsing the same bytes.
// libvterm gets them as a real terminal would: code page 437 as UTF-8, line feeds as CR LF.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/screen_model.h"
#include "content/units.h"

namespace {

// Every Screen of the issue, in unit order.
std::vector<std::string> IssueScreens() {
  std::vector<std::string> screens;
  for (const content::ContentUnit* unit : content::AllUnits()) {
    if (unit->menu != nullptr) screens.emplace_back(unit->menu);
    for (const content::Article& article : unit->articles) {
      for (content::Screen page : article.pages) screens.emplace_back(page);
    }
    for (content::PageTable table : unit->uncountedArticles) {
      for (content::Screen page : table) screens.emplace_back(page);
    }
    for (content::Screen screen : unit->others) screens.emplace_back(screen);
    for (content::Screen screen : unit->clears) screens.emplace_back(screen);
  }
  return screens;
}

std::string ForTerminal(const std::string& screen) {
  std::string out;
  for (char c : screen) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      out += "\r\n";
    } else if (byte == 0x1b || (byte >= 0x20 && byte < 0x7f)) {
      out += c;  // escape sequences and ASCII pass through
    } else {
      console::AppendUtf8(out, console::kCp437ToUnicode[byte]);
    }
  }
  return out;
}

void Interpreter(benchmark::State& state) {
  const std::vector<std::string> screens = IssueScreens();
  std::size_t bytes = 0;
  for (const std::string& s : screens) bytes += s.size();
  console::ScreenModel model;
  for (auto _ : state) {
    for (const std::string& s : screens) {
      console::Interpret(model, s);
      console::Interpret(model, "\n");
    }
    benchmark::DoNotOptimize(model.cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(Interpreter);

void Libvterm(benchmark::State& state) {
  std::vector<std::string> screens;
  std::size_t bytes = 0;
  for (const std::string& s : IssueScreens()) {
    screens.push_back(ForTerminal(s + "\n"));
    bytes += s.size();  // counted as the console's bytes, so both rates compare the same work
  }
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (const std::string& s : screens) vterm_input_write(vt, s.data(), s.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  vterm_free(vt);
}
BENCHMARK(Libvterm);

}  // namespace

BENCHMARK_MAIN();
