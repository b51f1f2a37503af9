// The reader on a real Linux console: the machine's own kernel boots in QEMU
// (tests/e2e/qemu_machine.h) and the reader, linked statically, runs in a shell on the first
// virtual console. Keys go in as PC keyboard scan codes; each screen is read back from the VGA text
// memory, glyph and attribute bytes, and must equal, cell for cell with the cursor, what the
// headless console shows at the same key wait, and the golden screen of tests/golden/ where the
// walk reaches one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "e2e/qemu_machine.h"
#include "shell/program.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kReader = QW_BINARY_DIR "/src/quillwire";
const std::string kPrompt = "linux$ ";

// The screens held to their golden files, and the keys that take the reader from each back to
// Page One and out, so that the next walk starts at the shell again.
struct Walk {
  const char* golden;  // tests/golden/NAME.txt
  const char* leave;   // key names, as in the golden files
};
constexpr Walk kWalks[] = {
    {"page_one", "i"},
    {"advertisement", "Esc Esc i"},
    {"text_page", "Esc Esc i"},
    {"help_popup", "Esc Esc Esc i"},
    {"save_dialog", "Esc Esc Esc i"},
};

// QEMU's name of the key for each key name of the golden files.
std::string QemuKey(const std::string& name) {
  static const std::map<std::string, std::string> kNamed = {
      {"F1", "f1"},   {"F2", "f2"},   {"PgUp", "pgup"}, {"PgDn", "pgdn"}, {"Home", "home"},
      {"End", "end"}, {"Esc", "esc"}, {"Enter", "ret"}, {".", "dot"},     {" ", "spc"}};
  if (const auto named = kNamed.find(name); named != kNamed.end()) return named->second;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name;
  return "";
}

std::vector<std::string> Words(const std::string& text) {
  std::stringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The VGA glyph bytes as characters by the C library's own code page 437 (iconv); its control
// range, which iconv gives as control codes, by the PC's glyphs.
const std::map<std::uint8_t, char32_t>& GlyphCharacters() {
  static const std::map<std::uint8_t, char32_t> characters = [] {
    std::map<std::uint8_t, char32_t> table;
    for (const auto& [character, byte] : testing_support::SystemCodePage437()) {
      table[byte] = character;
    }
    for (int byte = 0; byte < 0x20; ++byte) table[byte] = console::kCp437ToUnicode[byte];
    table[0x7f] = console::kCp437ToUnicode[0x7f];
    return table;
  }();
  return characters;
}

testing_support::SeenAt VgaSeen(const qemu::VgaScreen& screen) {
  return [screen](int row, int column) {
    const std::uint8_t attribute = screen.AttributeAt(row, column);
    const auto& characters = GlyphCharacters();
    const auto found = characters.find(screen.GlyphAt(row, column));
    testing_support::SeenCell cell;
    cell.character = found != characters.end() ? found->second : U'?';
    cell.foreground = attribute & 0x0f;
    cell.background = (attribute >> 4) & 0x07;
    cell.blink = (attribute & 0x80) != 0;
    return cell;
  };
}

::testing::AssertionResult Shows(const testing_support::Golden& want,
                                 const qemu::VgaScreen& screen) {
  return testing_support::ShowsGolden(want, VgaSeen(screen), screen.cursorRow, screen.cursorColumn);
}

class LinuxConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const qemu::Parts parts = qemu::FindParts();
    if (!parts.missing.empty()) {
      setUpError_ = "SKIP:" + parts.missing + " missing";
      return;
    }
    if (!qemu::IsStaticElf(kReader)) {
      setUpError_ = kReader + " is not linked statically: the machine has no C library for it";
      return;
    }
    const auto start = Clock::now();
    if (!qemu::Boot(machine_, parts, {kReader}, 150s, setUpError_)) return;
    std::printf("the machine booted to its shell in %.1f s (%s)\n",
                std::chrono::duration<double>(Clock::now() - start).count(), parts.kernel.c_str());
    if (!AwaitPrompt(setUpError_)) setUpError_ = "no shell prompt: " + setUpError_;
  }
  static void TearDownTestSuite() { qemu::Shutdown(machine_); }

  void SetUp() override {
    if (setUpError_.rfind("SKIP:", 0) == 0) GTEST_SKIP() << setUpError_.substr(5);
    ASSERT_TRUE(setUpError_.empty()) << setUpError_;
    ASSERT_FALSE(lost_) << "an earlier test left the console in the reader";
  }

  // Waits until the console shows `want`; the last screen read.
  static ::testing::AssertionResult AwaitShows(const testing_support::Golden& want,
                                               qemu::VgaScreen& screen,
                                               std::chrono::seconds patience = 40s) {
    const auto deadline = Clock::now() + patience;
    ::testing::AssertionResult shows = ::testing::AssertionFailure() << "nothing read";
    do {
      if (!qemu::ReadScreen(machine_, screen)) return ::testing::AssertionFailure() << "monitor";
      if ((shows = Shows(want, screen))) return shows;
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return shows;
  }

  // Waits for the shell's prompt with the cursor after it, on a line of its own below `below`.
  static bool AwaitPrompt(std::string& error, int below = 0, int* row = nullptr) {
    const auto deadline = Clock::now() + 40s;
    qemu::VgaScreen screen;
    while (Clock::now() < deadline) {
      if (!qemu::ReadScreen(machine_, screen)) break;
      const int at = screen.cursorRow;
      if (at > below &&
          screen.RowText(at).rfind(kPrompt + std::string(80 - kPrompt.size(), ' '), 0) == 0 &&
          screen.cursorColumn == static_cast<int>(kPrompt.size()) + 1) {
        if (row != nullptr) *row = at;
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    error = "the console shows\n" + screen.Text();
    return false;
  }

  // Starts the reader from the shell with `args` (its name first) and presses `keys`, each once
  // the console shows the headless console's screen at that key wait. `check(wait, screen)` is
  // called with each screen reached. The reader must have ended at the last key.
  void RunReader(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                 const std::function<void(std::size_t, const qemu::VgaScreen&)>& check) {
    const auto waits = HeadlessWaits(args, keys);
    ASSERT_EQ(waits.size(), keys.size()) << "the headless reader waited for other keys";
    lost_ = true;
    std::string command = "quillwire";
    for (std::size_t i = 1; i < args.size(); ++i) command += " " + args[i];
    ASSERT_TRUE(qemu::Type(machine_, command) && qemu::SendKey(machine_, "ret"));
    for (std::size_t wait = 0; wait < keys.size(); ++wait) {
      qemu::VgaScreen screen;
      ASSERT_TRUE(AwaitShows(waits[wait], screen))
          << "at key wait " << wait << " (before " << keys[wait] << ") of the walk";
      check(wait, screen);
      ASSERT_TRUE(qemu::SendKey(machine_, QemuKey(keys[wait]))) << keys[wait];
    }
    std::string error;
    ASSERT_TRUE(AwaitPrompt(error)) << "the shell did not come back: " << error;
    lost_ = false;
  }

  // What the headless console shows at each key wait of the same walk.
  static std::vector<testing_support::Golden> HeadlessWaits(const std::vector<std::string>& args,
                                                            const std::vector<std::string>& keys) {
    testing_support::Script script;
    for (const std::string& key : keys) script.Batch(testing_support::KeyBytes(key));
    const auto result = testing_support::RunScenario(script, [args] {
      if (chdir("/tmp") != 0) return;
      std::vector<const char*> argv;
      for (const std::string& arg : args) argv.push_back(arg.c_str());
      shell::RunMagazine(static_cast<int>(argv.size()), argv.data());
    });
    std::vector<testing_support::Golden> waits;
    if (!result.exited) return waits;
    for (const auto& wait : result.waits) {
      waits.push_back(testing_support::GoldenOf(
          testing_support::SeenInModel(wait.model), wait.model.row, wait.model.column,
          "the headless console at key wait " + std::to_string(waits.size())));
    }
    return waits;
  }

  static qemu::Machine machine_;
  static std::string setUpError_;
  static bool lost_;
};

qemu::Machine LinuxConsole::machine_;
std::string LinuxConsole::setUpError_;
bool LinuxConsole::lost_ = false;

// Where the console's pictures of the golden screens are kept: QW_LINUX_CONSOLE_SCREENS, or the
// build folder.
std::string PictureFolder() {
  const char* named = std::getenv("QW_LINUX_CONSOLE_SCREENS");
  const std::string folder =
      named != nullptr && *named != '\0' ? named : QW_BINARY_DIR "/tests/linux-console-screens";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

// Page One, an advertisement, an article page, the help pop-up and the save dialog on the Linux
// console, as the golden screens have them and as the headless console draws them; every screen
// on the way there and back too. QEMU's own picture of each is kept.
TEST_F(LinuxConsole, ShowsTheGoldenScreensCellForCell) {
  const std::string pictures = PictureFolder();
  for (const Walk& walk : kWalks) {
    std::string error;
    const auto golden = testing_support::LoadGolden(
        QW_SOURCE_DIR "/tests/golden/" + std::string(walk.golden) + ".txt", error);
    ASSERT_TRUE(golden) << error;
    std::vector<std::string> keys = golden->keys;
    for (const std::string& key : Words(walk.leave)) keys.push_back(key);
    bool reached = false;
    RunReader(golden->args, keys, [&](std::size_t wait, const qemu::VgaScreen& screen) {
      if (wait != golden->keys.size()) return;
      reached = true;
      EXPECT_TRUE(Shows(*golden, screen)) << "on the Linux console";
      const std::string picture = pictures + "/" + walk.golden + ".ppm";
      EXPECT_TRUE(qemu::ScreenDump(machine_, picture)) << picture;
    });
    if (HasFatalFailure()) return;
    EXPECT_TRUE(reached) << walk.golden;
  }
  std::printf("the console's pictures are in %s\n", pictures.c_str());
}

// After Q and the closing screens the console is the shell's again: cleared, in the console's
// own grey on black, typing echoed and lines ending where they should.
TEST_F(LinuxConsole, TheShellIsUsableAfterTheReaderQuits) {
  std::vector<std::string> keys = {"q"};
  const auto waits = HeadlessWaits({"quillwire", "/0"}, {"q", ".", ".", ".", "."});
  for (std::size_t i = 1; i < waits.size(); ++i) keys.push_back(".");
  RunReader({"quillwire", "/0"}, keys, [](std::size_t, const qemu::VgaScreen&) {});
  ASSERT_FALSE(HasFatalFailure());
  qemu::VgaScreen screen;
  ASSERT_TRUE(qemu::ReadScreen(machine_, screen));
  const int promptRow = screen.cursorRow;
  for (int row = 1; row <= 25; ++row) {
    if (row != promptRow) {
      EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << "row " << row;
    }
  }
  ASSERT_TRUE(qemu::Type(machine_, "echo back in the shell") && qemu::SendKey(machine_, "ret"));
  int row = 0;
  std::string error;
  ASSERT_TRUE(AwaitPrompt(error, promptRow + 1, &row)) << error;
  ASSERT_TRUE(qemu::ReadScreen(machine_, screen));
  EXPECT_EQ(screen.RowText(row - 2).substr(0, 29), "linux$ echo back in the shell")
      << screen.Text();
  EXPECT_EQ(screen.RowText(row - 1).substr(0, 18), "back in the shell ") << screen.Text();
  for (int column = 1; column <= 29; ++column) {
    EXPECT_EQ(screen.AttributeAt(row - 2, column), 0x07) << "column " << column;
  }
}

}  // namespace
