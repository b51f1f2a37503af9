// The interpreter benchmark's two sides as plain passes over the issue's Screens, for counting
// instructions with callgrind (see path_instructions.sh): `path_instructions program|libvterm
// PASSES` prints the console bytes of one pass; only RunPasses is counted.
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/issue_bytes.h"
#include "console/console.h"

namespace {

std::vector<std::string> g_screens;
std::vector<std::string> g_terminalBytes;
VTerm* g_vt = nullptr;

// The counted work: WriteScreen for every Screen, or libvterm for the same bytes.
__attribute__((noinline)) void RunPasses(bool program, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    if (program) {
      for (const std::string& s : g_screens) console::WriteScreen(s.c_str());
    } else {
      for (const std::string& s : g_terminalBytes) vterm_input_write(g_vt, s.data(), s.size());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 ||
      (std::strcmp(argv[1], "program") != 0 && std::strcmp(argv[1], "libvterm") != 0)) {
    std::fprintf(stderr, "usage: path_instructions program|libvterm PASSES\n");
    return 2;
  }
  const bool program = std::strcmp(argv[1], "program") == 0;
  g_screens = bench::IssueScreens();
  for (const std::string& s : g_screens) g_terminalBytes.push_back(bench::ForTerminal(s));
  console::UseBackend(bench::kDiscarding);
  g_vt = vterm_new(25, 80);
  vterm_set_utf8(g_vt, 1);
  vterm_screen_reset(vterm_obtain_screen(g_vt), 1);
  RunPasses(program, std::atoi(argv[2]));
  std::printf("%zu\n", bench::ConsoleBytes(g_screens));
  vterm_free(g_vt);
  return 0;
}
