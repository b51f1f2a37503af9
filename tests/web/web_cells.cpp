// web_cells: the reader on the headless console, for the browser tests. Runs the program with
// the given arguments, presses the given keys one key wait at a time, and prints as JSON the
// screen at every key wait: 25 rows of text and 25 rows of colour bytes (two hex digits a cell).
//
//   web_cells [ARGUMENT...] -- KEY...
//
// Each KEY is its PC keyboard bytes in hex: "65" is e, "0051" is PgDn (0, then scan code 81).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "headless/headless.h"
#include "shell/program.h"
#include "support/scenario.h"

namespace {

std::string HexBytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// The lines of a dump as JSON strings (the dumps hold no quote or backslash that needs more
// than this).
void PrintLines(const std::string& dump) {
  std::printf("[");
  std::size_t start = 0;
  bool first = true;
  while (start < dump.size()) {
    const std::size_t end = dump.find('\n', start);
    std::string line = dump.substr(start, end - start);
    std::string escaped;
    for (char c : line) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    std::printf("%s\"%s\"", first ? "" : ",", escaped.c_str());
    first = false;
    start = end + 1;
  }
  std::printf("]");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> arguments{"quillwire"};
  int at = 1;
  for (; at < argc && std::string_view(argv[at]) != "--"; ++at) arguments.push_back(argv[at]);
  testing_support::Script script;
  for (++at; at < argc; ++at) script.Batch(HexBytes(argv[at]));
  const testing_support::ScenarioResult result = testing_support::RunScenario(
      script, [&] { shell::RunMagazine(static_cast<int>(arguments.size()), arguments.data()); });
  std::printf("{\"exited\":%s,\"status\":%d,\"inputEnded\":%s,\"waits\":[",
              result.exited ? "true" : "false", result.status,
              result.inputEnded ? "true" : "false");
  for (std::size_t i = 0; i < result.waits.size(); ++i) {
    std::printf("%s{\"text\":", i == 0 ? "" : ",");
    PrintLines(headless::DumpText(result.waits[i].model));
    std::printf(",\"colours\":");
    PrintLines(headless::DumpColours(result.waits[i].model));
    std::printf(",\"cursor\":[%d,%d]}", result.waits[i].model.row, result.waits[i].model.column);
  }
  std::printf("]}\n");
  return 0;
}
