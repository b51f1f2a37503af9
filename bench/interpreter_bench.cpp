// How fast the program draws the issue's Screens, beside libvterm parsing the same bytes. The
// program's side is its own path: WriteScreen through the console, onto a backend that discards
// what it is shown. libvterm gets the Screens as a real terminal would: code page 437 as UTF-8,
// line feeds as CR LF. Both rates count the console's bytes, so they compare the same work.
// For a figure that does not move with the machine's load, see path_instructions.sh.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "bench/issue_bytes.h"
#include "console/console.h"
#include "terminal/renderer.h"

namespace {

void ProgramPath(benchmark::State& state) {
  const std::vector<std::string> screens = bench::IssueScreens();
  console::UseBackend(bench::kDiscarding);
  for (auto _ : state) {
    for (const std::string& s : screens) console::WriteScreen(s.c_str());
    benchmark::DoNotOptimize(console::Model().cells.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bench::ConsoleBytes(screens)));
}
BENCHMARK(ProgramPath);

// The same, and each Screen's frame made for a terminal as the terminal backend makes it when
// the program waits for a key: for scale, not for the ratio.
void ProgramPathWithFrames(benchmark::State& state) {
  const std::vector<std::string> screens = bench::IssueScreens();
  console::UseBackend(bench::kDiscarding);
  terminal::render::FrontBuffer front;
  const terminal::render::Options options;
  for (auto _ : state) {
    for (const std::string& s : screens) {
      console::WriteScreen(s.c_str());
      benchmark::DoNotOptimize(terminal::render::Frame(console::Model(), front, options));
    }
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bench::ConsoleBytes(screens)));
}
BENCHMARK(ProgramPathWithFrames);

void Libvterm(benchmark::State& state) {
  std::vector<std::string> screens;
  const std::vector<std::string> issue = bench::IssueScreens();
  for (const std::string& s : issue) screens.push_back(bench::ForTerminal(s));
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (const std::string& s : screens) vterm_input_write(vt, s.data(), s.size());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bench::ConsoleBytes(issue)));
  vterm_free(vt);
}
BENCHMARK(Libvterm);

}  // namespace

BENCHMARK_MAIN();
