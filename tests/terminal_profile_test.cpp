// What the console makes of its terminal: the compiled terminfo entries (small hand-made files
// laid out from the format's documentation, and the system's own), and the colour mode, erasing,
// 7-bit output and refusal chosen from TERM, COLORTERM, QUILLWIRE_COLOURS and the entry.
#include "terminal/terminal_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminfo.h"

namespace {

using terminal::ColourMode;
using terminal::TerminalFacts;
using terminal::terminfo::Entry;

const std::string kFixtures = std::string(QW_SOURCE_DIR) + "/tests/fixtures/terminfo";

std::vector<std::string> FixtureFolders() {
  return {kFixtures};
}

std::optional<Entry> Fixture(const char* name) {
  return terminal::terminfo::FindEntry(name, FixtureFolders());
}

std::vector<std::uint8_t> FixtureBytes(const std::string& path) {
  std::ifstream file(kFixtures + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The system's entry of this name, from the folders the system keeps them in.
std::optional<Entry> System(const char* name) {
  return terminal::terminfo::FindEntry(
      name, terminal::terminfo::SearchFolders(nullptr, nullptr, nullptr));
}

TEST(Terminfo, ReadsTheHandMadeEntries) {
  const auto bce256 = Fixture("xtest-bce256");
  ASSERT_TRUE(bce256.has_value());
  EXPECT_TRUE(bce256->backColourErase);
  EXPECT_EQ(bce256->colours, 256);  // after the pad byte that evens the numbers' offset
  EXPECT_TRUE(bce256->canMoveCursor);
  EXPECT_EQ(bce256->lineDrawing, "``aaffggjjkkllmmnnooqqssttuuvvwwxx");
  EXPECT_EQ(bce256->enterLineDrawing, "\x1b(0");  // its "$<2>" padding is a delay, not bytes
  EXPECT_EQ(bce256->exitLineDrawing, "\x1b(B");

  const auto plain = Fixture("xtest-plain");  // 32-bit numbers; the booleans stop before bce
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->backColourErase);
  EXPECT_EQ(plain->colours, 8);
  EXPECT_EQ(plain->lineDrawing, "lLkKmMjJq=x!tTuUvVwWnN");
  EXPECT_EQ(plain->enterLineDrawing, "\x0e");
  EXPECT_EQ(plain->enableLineDrawing, "\x1b)0");

  const auto direct = Fixture("direct-test");
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->colours, 0x1000000);
  EXPECT_EQ(direct->lineDrawing, "");  // its strings stop before acsc

  const auto printing = Fixture("nocursor");
  ASSERT_TRUE(printing.has_value());
  EXPECT_FALSE(printing->canMoveCursor);
  EXPECT_EQ(printing->colours, -1);

  const auto hex = Fixture("mixedcase-hex");  // under "6d/", not "m/"
  ASSERT_TRUE(hex.has_value());
  EXPECT_EQ(hex->colours, 88);
}

TEST(Terminfo, RefusesWhatIsNoEntry) {
  const std::vector<std::uint8_t> good = FixtureBytes("x/xtest-bce256");
  ASSERT_GT(good.size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"nothing", {}},
      {"a header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
      {"the string table cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"another magic number",
       [&] {
         auto b = good;
         b[0] = 0x1b;  // 0433: a screen dump, not an entry
         return b;
       }()},
      {"a negative size",
       [&] {
         auto b = good;
         b[5] = 0xff;  // booleans: -something
         return b;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(terminal::terminfo::ParseEntry(c.bytes).has_value()) << c.what;
  }
  // A string whose offset points past the table, and one that runs off its end, are absent.
  auto b = good;
  const std::size_t offsets = 12 + 62 + 29 + 1 + 14 * 2;  // header, names, booleans, pad, numbers
  b[offsets + 10 * 2] = 0xf0;                             // cup's offset: 0x??f0, past the table
  b[offsets + 10 * 2 + 1] = 0x00;
  auto broken = terminal::terminfo::ParseEntry(b);
  ASSERT_TRUE(broken.has_value());
  EXPECT_FALSE(broken->canMoveCursor);
  auto unterminated = good;
  unterminated.back() = 'x';  // acsc's string was the last: no NUL now before the table's end
  auto cut = terminal::terminfo::ParseEntry(unterminated);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->lineDrawing, "");
  EXPECT_TRUE(cut->canMoveCursor);
}

TEST(Terminfo, ANameThatCouldLeaveTheFoldersIsNotLookedUp) {
  for (const char* name :
       {"../x/xtest-bce256", "x/../x/xtest-bce256", ".hidden", "", "/etc/passwd"}) {
    EXPECT_FALSE(Fixture(name).has_value()) << name;
  }
  EXPECT_FALSE(Fixture("no-such-terminal").has_value());
}

TEST(Terminfo, SearchesTheFoldersInOrder) {
  using Folders = std::vector<std::string>;
  const Folders system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  auto with = [](Folders first, const Folders& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  EXPECT_EQ(terminal::terminfo::SearchFolders(nullptr, nullptr, nullptr), system);
  EXPECT_EQ(terminal::terminfo::SearchFolders("/t", "/home/r", nullptr),
            with({"/t", "/home/r/.terminfo"}, system));
  EXPECT_EQ(terminal::terminfo::SearchFolders("", "", "/a:/b"), with({"/a", "/b"}, system));
  // An empty folder in TERMINFO_DIRS stands for the system's, in its place.
  EXPECT_EQ(terminal::terminfo::SearchFolders(nullptr, nullptr, "/a::/b"),
            with(with({"/a"}, system), {"/b"}));
  // A later folder is searched when an earlier one lacks the entry.
  EXPECT_TRUE(
      terminal::terminfo::FindEntry("xtest-plain", {"/nonexistent", kFixtures}).has_value());
}

// Whether FindEntry finds `name` in `folders` within a second, run in a child that is killed
// when it takes longer (a lookup that blocks would hang the reader's start for ever).
std::string LookUpWithinASecond(const std::string& name, const std::vector<std::string>& folders) {
  const pid_t child = fork();
  if (child == 0) _exit(terminal::terminfo::FindEntry(name, folders).has_value() ? 0 : 1);
  for (int waited = 0; waited < 100; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "found" : "not found";
    }
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return "still looking after a second";
}

// An entry that is a FIFO, or a link to a terminal, is no entry: it is passed over at once and
// the next folder searched. A link to a regular entry is an entry.
TEST(Terminfo, AnEntryThatIsNoRegularFileIsPassedOverAtOnce) {
  char pattern[] = "/tmp/qw-terminfo-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  ASSERT_EQ(mkdir((folder + "/x").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((folder + "/x/xtest-plain").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/tty", (folder + "/x/xtest-bce256").c_str()), 0);
  ASSERT_EQ(symlink((kFixtures + "/d/direct-test").c_str(), (folder + "/x/xlinked").c_str()), 0);
  EXPECT_EQ(LookUpWithinASecond("xtest-plain", {folder}), "not found");
  EXPECT_EQ(LookUpWithinASecond("xtest-plain", {folder, kFixtures}), "found");
  EXPECT_EQ(LookUpWithinASecond("xtest-bce256", {folder}), "not found");
  EXPECT_EQ(LookUpWithinASecond("xlinked", {folder}), "found");
  EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST(Terminfo, ReadsTheSystemsEntries) {
  const auto xterm256 = System("xterm-256color");
  const auto screen = System("screen");
  const auto linux = System("linux");
  const auto dumb = System("dumb");
  if (!xterm256 || !screen || !linux || !dumb) {
    GTEST_SKIP() << "the system's terminfo entries (Debian's ncurses-base) are not installed";
  }
  EXPECT_TRUE(xterm256->backColourErase);
  EXPECT_EQ(xterm256->colours, 256);
  EXPECT_EQ(xterm256->enterLineDrawing, "\x1b(0");
  EXPECT_NE(xterm256->lineDrawing.find("qq"), std::string::npos);
  EXPECT_FALSE(screen->backColourErase);
  EXPECT_EQ(screen->colours, 8);
  EXPECT_TRUE(screen->canMoveCursor);
  EXPECT_EQ(screen->enterLineDrawing, "\x0e");  // SO, once enacs has made G1 the line drawing
  EXPECT_EQ(screen->enableLineDrawing, "\x1b(B\x1b)0");
  EXPECT_TRUE(linux->backColourErase);
  EXPECT_EQ(linux->colours, 8);
  EXPECT_EQ(xterm256->repeatCharacter, "%p1%c\x1b[%p2%{1}%-%db");
  EXPECT_EQ(screen->repeatCharacter, "");
  EXPECT_EQ(linux->repeatCharacter, "");
  EXPECT_FALSE(dumb->canMoveCursor);
  EXPECT_EQ(dumb->colours, -1);
}

// ---- The choice ----

struct Terminal {
  const char* term;
  const char* colourTerm;
  const char* override;
  const char* fixture;  // a hand-made entry, or "sys" for the system's entry of TERM, or none;
                        // "xterm itself": the system's entry, XTERM_VERSION set; "mlterm
                        // itself": the system's entry, MLTERM set
};

// The entry a case names; a failure when it names one that is not there.
std::optional<Entry> EntryFor(const Terminal& t) {
  if (t.fixture == nullptr) return std::nullopt;
  const std::string fixture = t.fixture;
  if (fixture == "mlterm itself") return std::nullopt;
  std::optional<Entry> entry =
      fixture == "sys" || fixture == "xterm itself" ? System(t.term) : Fixture(t.fixture);
  if (!entry) ADD_FAILURE() << "no terminfo entry for " << t.term;
  return entry;
}

TerminalFacts Facts(const Terminal& t, const std::optional<Entry>& entry) {
  TerminalFacts facts;
  facts.term = t.term;
  facts.colourTerm = t.colourTerm;
  facts.colourOverride = t.override;
  facts.entry = entry ? &*entry : nullptr;
  facts.xtermItself = t.fixture != nullptr && std::string(t.fixture) == "xterm itself";
  facts.mltermItself = t.fixture != nullptr && std::string(t.fixture) == "mlterm itself";
  return facts;
}

TEST(ColourChoice, FromTermColorTermTerminfoAndTheOverride) {
  struct Case {
    Terminal t;
    ColourMode mode;
  } const cases[] = {
      {{"xterm", "", "", "sys"}, ColourMode::k16},
      {{"xterm-256color", "", "", "sys"}, ColourMode::k256},
      {{"xterm-256color", "truecolor", "", "sys"}, ColourMode::k24Bit},
      {{"xterm", "24bit", "", "sys"}, ColourMode::k24Bit},
      {{"xterm", "yes", "", "sys"}, ColourMode::k16},  // only "truecolor" and "24bit" say so
      {{"vte-256color", "truecolor", "", nullptr}, ColourMode::k24Bit},
      {{"tmux-256color", "truecolor", "", "sys"}, ColourMode::k24Bit},
      // GNU screen and the Linux console have no 24-bit colour, whatever COLORTERM says.
      {{"screen", "truecolor", "", "sys"}, ColourMode::k16},
      {{"screen-256color", "truecolor", "", "sys"}, ColourMode::k256},
      {{"screen.xterm-256color", "24bit", "", "sys"}, ColourMode::k256},
      {{"linux", "truecolor", "", "sys"}, ColourMode::k16},
      {{"screenplay", "truecolor", "", nullptr}, ColourMode::k24Bit},  // not screen by name
      // 256 colours by name, or by the entry alone.
      {{"xterm-direct", "", "", nullptr}, ColourMode::k256},
      {{"konsole-256color", "", "", nullptr}, ColourMode::k256},
      {{"xtest-bce256", "", "", "xtest-bce256"}, ColourMode::k256},
      {{"direct-test", "", "", "direct-test"}, ColourMode::k256},
      {{"xtest-plain", "", "", "xtest-plain"}, ColourMode::k16},
      {{"mixedcase-hex", "", "", "mixedcase-hex"}, ColourMode::k16},  // 88 colours: not 256
      {{"rxvt-unicode", "", "", "sys"}, ColourMode::k16},
      {{"xterm", "", "", "xterm itself"}, ColourMode::k256},  // XTERM_VERSION set
      {{"xterm-color", "", "", "xterm itself"}, ColourMode::k256},
      {{"screen", "", "", "xterm itself"}, ColourMode::k16},  // screen inside an xterm
      {{"tmux", "", "", "xterm itself"}, ColourMode::k16},
      // mlterm says 8 colours in TERM and has 256; it sets MLTERM.
      {{"xterm", "", "", "mlterm itself"}, ColourMode::k256},
      {{"mlterm", "", "", "mlterm itself"}, ColourMode::k256},
      {{"screen", "", "", "mlterm itself"}, ColourMode::k16},  // screen inside an mlterm
      {{"mlterm", "", "", nullptr}, ColourMode::k16},          // no MLTERM, no entry
      {{"", "", "", nullptr}, ColourMode::k16},
      // QUILLWIRE_COLOURS wins; an unknown value is ignored.
      {{"xterm-256color", "truecolor", "16", "sys"}, ColourMode::k16},
      {{"xterm", "", "256", "sys"}, ColourMode::k256},
      {{"screen", "", "24bit", "sys"}, ColourMode::k24Bit},
      {{"xterm-256color", "", "truecolor", "sys"}, ColourMode::k256},
      {{"xterm", "", "24-bit", "sys"}, ColourMode::k16},
  };
  for (const Case& c : cases) {
    const std::optional<Entry> entry = EntryFor(c.t);
    EXPECT_EQ(terminal::ChooseColourMode(Facts(c.t, entry)), c.mode)
        << "TERM=" << c.t.term << " COLORTERM=" << c.t.colourTerm
        << " QUILLWIRE_COLOURS=" << c.t.override;
  }
}

// Only a terminal that resizes its window when asked is asked: known by the variable it sets,
// with TERM its own (inside tmux or screen the variable is inherited, but a pane cannot grow).
TEST(TerminalProfile, OnlyTerminalsThatGrowOnRequestAreAsked) {
  struct Case {
    const char* term;
    const char* sets;  // the variable the terminal sets, or ""
    bool asked;
  } const cases[] = {
      {"xterm", "XTERM_VERSION", true},
      {"xterm-256color", "XTERM_VERSION", true},
      {"xterm", "", false},  // an xterm-like terminal that does not say it is xterm
      {"mlterm", "MLTERM", true},
      {"xterm", "MLTERM", true},
      {"xterm-256color", "KONSOLE_VERSION", true},
      {"rxvt-unicode-256color", "", true},
      {"rxvt-unicode", "", true},
      {"xterm-256color", "", false},  // VTE (GNOME Terminal), which ignores the request
      {"xterm-kitty", "", false},
      {"alacritty", "", false},
      {"tmux-256color", "XTERM_VERSION", false},
      {"screen", "MLTERM", false},
      {"screen.xterm-256color", "KONSOLE_VERSION", false},
      {"linux", "", false},
  };
  for (const Case& c : cases) {
    TerminalFacts facts;
    facts.term = c.term;
    const std::string sets = c.sets;
    facts.xtermItself = sets == "XTERM_VERSION";
    facts.mltermItself = sets == "MLTERM";
    facts.konsoleItself = sets == "KONSOLE_VERSION";
    EXPECT_EQ(terminal::ProfileFor(facts).growsOnRequest, c.asked)
        << "TERM=" << c.term << " " << c.sets;
  }
}

TEST(TerminalProfile, ErasesOnlyWhereTheTerminalFillsWithTheBackground) {
  struct Case {
    Terminal t;
    bool erases;
  } const cases[] = {
      {{"xterm", "", "", "sys"}, true},
      {{"xterm-256color", "", "", "sys"}, true},
      {{"xterm-color", "", "", "sys"}, true},  // its entry lacks bce; xterm has it
      {{"linux", "", "", "sys"}, true},
      {{"tmux", "", "", "sys"}, true},  // tmux's entry lacks bce too
      {{"rxvt-unicode-256color", "", "", "sys"}, true},
      {{"st-256color", "", "", nullptr}, true},
      {{"vte", "", "", nullptr}, true},
      {{"konsole", "", "", nullptr}, true},
      // GNU screen erases in its own background unless "defbce on", whatever its entry says.
      {{"screen", "", "", "sys"}, false},
      {{"screen-bce", "", "", "sys"}, false},
      {{"screen.xterm-256color", "", "", "sys"}, false},
      {{"vt100", "", "", "sys"}, false},
      {{"xtest-bce256", "", "", "xtest-bce256"}, true},
      {{"xtest-plain", "", "", "xtest-plain"}, false},
      {{"unknown-terminal", "", "", nullptr}, false},
  };
  for (const Case& c : cases) {
    const std::optional<Entry> entry = EntryFor(c.t);
    EXPECT_EQ(terminal::ErasesInBackground(Facts(c.t, entry)), c.erases) << "TERM=" << c.t.term;
  }
}

// ESC [ n b only where the terminal's entry has rep in xterm's form: GNU screen's, tmux's and
// the Linux console's entries have none, and neither has an unknown terminal.
TEST(TerminalProfile, RepeatsACharacterOnlyWhereTheEntryHasRep) {
  struct Case {
    Terminal t;
    bool repeats;
  } const cases[] = {
      {{"xterm", "", "", "sys"}, true},
      {{"xterm-256color", "", "", "sys"}, true},
      {{"linux", "", "", "sys"}, false},
      {{"screen", "", "", "sys"}, false},
      {{"screen.xterm-256color", "", "", "sys"}, false},
      {{"tmux-256color", "", "", "sys"}, false},
      {{"vt100", "", "", "sys"}, false},
      {{"xtest-plain", "", "", "xtest-plain"}, false},
      {{"xterm-256color", "", "", nullptr}, false},  // no entry installed: nothing to trust
  };
  for (const Case& c : cases) {
    const std::optional<Entry> entry = EntryFor(c.t);
    EXPECT_EQ(terminal::ProfileFor(Facts(c.t, entry)).repeatsCharacter, c.repeats)
        << "TERM=" << c.t.term << (entry ? "" : " (no entry)");
  }
  // A tmux or screen pane whose TERM names the outer terminal: the multiplexer reads the
  // sequence, so it is not sent.
  const Terminal outer{"xterm-256color", "", "", "sys"};
  const std::optional<Entry> entry = EntryFor(outer);
  TerminalFacts inPane = Facts(outer, entry);
  inPane.inMultiplexer = true;
  EXPECT_FALSE(terminal::ProfileFor(inPane).repeatsCharacter);
}

TEST(TerminalProfile, RefusesTerminalsThatCannotMoveTheCursorAndClearsScreenAndLinuxOnExit) {
  struct Case {
    Terminal t;
    bool usable;
    bool clearOnExit;
  } const cases[] = {
      {{"dumb", "", "", "sys"}, false, false},
      {{"dumb", "", "", nullptr}, false, false},  // by name where no entry is installed
      {{"nocursor", "", "", "nocursor"}, false, false},
      {{"xterm", "", "", "sys"}, true, false},
      {{"tmux-256color", "", "", "sys"}, true, false},
      {{"unknown-terminal", "", "", nullptr}, true, false},
      {{"screen", "", "", "sys"}, true, true},
      {{"screen.xterm-256color", "", "", "sys"}, true, true},
      {{"linux", "", "", "sys"}, true, true},
  };
  for (const Case& c : cases) {
    const std::optional<Entry> entry = EntryFor(c.t);
    const terminal::TerminalProfile profile = terminal::ProfileFor(Facts(c.t, entry));
    EXPECT_EQ(profile.usable, c.usable) << "TERM=" << c.t.term;
    EXPECT_EQ(profile.clearOnExit, c.clearOnExit) << "TERM=" << c.t.term;
  }
}

TEST(TerminalProfile, SevenBitOutputTakesTheEntrysLineDrawing) {
  const std::optional<Entry> plain = Fixture("xtest-plain");
  ASSERT_TRUE(plain.has_value());
  TerminalFacts facts = Facts({"xtest-plain", "", "", "xtest-plain"}, plain);
  facts.utf8 = false;
  terminal::TerminalProfile profile = terminal::ProfileFor(facts);
  EXPECT_TRUE(profile.sevenBit);
  EXPECT_EQ(profile.lineDrawing, "lLkKmMjJq=x!tTuUvVwWnN");
  EXPECT_EQ(profile.enterLineDrawing, "\x0e");
  EXPECT_EQ(profile.exitLineDrawing, "\x0f");
  EXPECT_EQ(profile.enableLineDrawing, "\x1b)0");
  facts.utf8 = true;
  EXPECT_FALSE(terminal::ProfileFor(facts).sevenBit);
  // Without an entry there is no line drawing to trust: the ASCII forms are drawn.
  facts = Facts({"unknown-terminal", "", "", nullptr}, std::nullopt);
  facts.utf8 = false;
  profile = terminal::ProfileFor(facts);
  EXPECT_TRUE(profile.sevenBit);
  EXPECT_EQ(profile.enterLineDrawing, "");
}

TEST(TerminalProfile, TheLocalesCodeSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  } const cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {"C", nullptr, "C.UTF-8", false},  // LC_ALL wins
      {nullptr, "C", "C.UTF-8", false},  // then LC_CTYPE
      {nullptr, nullptr, "C.UTF-8", true},
      {"POSIX", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},  // no locale at all: C
      {"", "", "", false},
      // Named but not installed here: the name tells.
      {"xx_QW.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "xx_QW.utf8", true},
      {"xx_QW.ISO-8859-1", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value == nullptr) {
        ::unsetenv(name);
      } else {
        ::setenv(name, value, 1);
      }
    };
    set("LC_ALL", c.lcAll);
    set("LC_CTYPE", c.lcCtype);
    set("LANG", c.lang);
    EXPECT_EQ(terminal::LocaleIsUtf8(), c.utf8)
        << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
        << " LC_CTYPE=" << (c.lcCtype ? c.lcCtype : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

}  // namespace
