// Golden screens: the reader itself, on the headless console, driven by a reader's keys, must
// leave on the screen what each fixture in tests/golden/ shows, cell for cell. The fixtures are
// kept by hand and checked against a real terminal (tmux) by the end-to-end tests; the glyph
// bytes are checked against the system's own code page 437 (iconv), not the console's table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "shell/program.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using testing_support::Golden;

// Runs the reader with the golden screen's arguments and keys; the screen at the wait after the
// last key.
std::optional<console::ScreenModel> DrawnBy(const Golden& golden, std::string& error) {
  testing_support::Script script;
  for (const std::string& name : golden.keys) {
    const std::string bytes = testing_support::KeyBytes(name);
    if (bytes.empty()) {
      error = "unknown key name " + name;
      return std::nullopt;
    }
    script.Batch(bytes);
  }
  const std::vector<std::string> args = golden.args;
  const auto result = testing_support::RunScenario(script, [args] {
    if (chdir("/tmp") != 0) return;
    testing_support::RunMagazine(args);
  });
  if (result.waits.size() <= golden.keys.size()) {
    error = "the reader waited for " + std::to_string(result.waits.size()) + " keys, not " +
            std::to_string(golden.keys.size() + 1);
    return std::nullopt;
  }
  return result.waits[golden.keys.size()].model;
}

void WriteDraft(const Golden& golden, const console::ScreenModel& model) {
  const char* folder = std::getenv("QW_GOLDEN_DRAFTS");
  if (folder == nullptr) return;
  const std::string name = golden.file.substr(golden.file.find_last_of('/') + 1);
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
      << testing_support::GoldenText(testing_support::SeenInModel(model), model.row, model.column);
}

TEST(GoldenScreens, TheReaderDrawsWhatEachFixtureShows) {
  const std::vector<std::string> files = testing_support::GoldenFiles();
  ASSERT_FALSE(files.empty()) << "no golden screens in tests/golden";
  for (const std::string& file : files) {
    std::string error;
    const std::optional<Golden> golden = testing_support::LoadGolden(file, error);
    ASSERT_TRUE(golden) << error;
    const std::optional<console::ScreenModel> model = DrawnBy(*golden, error);
    ASSERT_TRUE(model) << file << ": " << error;
    const ::testing::AssertionResult shows = testing_support::ShowsGolden(
        *golden, testing_support::SeenInModel(*model), model->row, model->column);
    EXPECT_TRUE(shows);
    if (!shows) WriteDraft(*golden, *model);
  }
}

// Each glyph the reader drew is the byte that the system's code page 437 gives its character: a
// fault in the console's own table (two corners swapped) shows here even where the compiler and
// the screen, both going through that table, would agree with each other.
TEST(GoldenScreens, EveryGlyphIsItsCodePage437Byte) {
  const std::map<char32_t, std::uint8_t> page = testing_support::SystemCodePage437();
  if (page.empty()) GTEST_SKIP() << "this C library's iconv has no CP437";
  for (const std::string& file : testing_support::GoldenFiles()) {
    std::string error;
    const std::optional<Golden> golden = testing_support::LoadGolden(file, error);
    ASSERT_TRUE(golden) << error;
    const std::optional<console::ScreenModel> model = DrawnBy(*golden, error);
    ASSERT_TRUE(model) << file << ": " << error;
    int wrong = 0;
    for (int row = 1; row <= console::kRows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        const char32_t want =
            golden->text[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        const auto byte = page.find(want);
        if (testing_support::IsBlankCharacter(want) || byte == page.end()) continue;
        const std::uint8_t glyph = console::CellAt(*model, row, column).glyph;
        if (glyph != byte->second && wrong++ < 10) {
          ADD_FAILURE() << file << " row " << row << " column " << column << ": the fixture's U+"
                        << std::hex << static_cast<int>(want) << " is byte " << int{byte->second}
                        << " in code page 437, the screen holds byte " << int{glyph};
        }
      }
    }
  }
}

}  // namespace
