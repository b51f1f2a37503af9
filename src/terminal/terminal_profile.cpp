// Deciding what the terminal can show. Terminfo answers where an entry is installed; the
// terminal's name answers where it is not, and overrules it where the entry cannot know
// (GNU screen erases in its own background unless told otherwise, whatever its entry says).
#include "terminal/terminal_profile.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace terminal {

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size() && Lower(text[at + i]) == part[i]) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// TERM is this family: the name itself, or the name with a variant after "-" or ".".
bool InFamily(std::string_view term, std::string_view family) {
  if (term.substr(0, family.size()) != family) return false;
  return term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.';
}

bool InAnyFamily(std::string_view term, std::initializer_list<std::string_view> families) {
  for (std::string_view family : families) {
    if (InFamily(term, family)) return true;
  }
  return false;
}

// GNU screen and the Linux console have no 24-bit colour, whatever COLORTERM says (screen
// passes on the outer terminal's).
bool LacksTrueColour(std::string_view term) {
  return InAnyFamily(term, {"screen", "linux"});
}

bool NamesScreen(std::string_view term) {
  return InFamily(term, "screen");
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool NameSaysUtf8(std::string_view locale) {
  return ContainsIgnoringCase(locale, "utf-8") || ContainsIgnoringCase(locale, "utf8");
}

}  // namespace

std::optional<ColourMode> ColourOverride(std::string_view value) {
  if (value == "16") return ColourMode::k16;
  if (value == "256") return ColourMode::k256;
  if (value == "24bit") return ColourMode::k24Bit;
  return std::nullopt;
}

ColourMode ChooseColourMode(const TerminalFacts& facts) {
  if (const std::optional<ColourMode> chosen = ColourOverride(facts.colourOverride)) {
    return *chosen;
  }
  if (!LacksTrueColour(facts.term) &&
      (facts.colourTerm == "truecolor" || facts.colourTerm == "24bit")) {
    return ColourMode::k24Bit;
  }
  // xterm itself has had the 256 colours for decades, though it names itself plain "xterm",
  // whose entry says 8; it says who it is in XTERM_VERSION.
  const bool xterm = facts.xtermItself && InFamily(facts.term, "xterm");
  // mlterm has them too, under its default TERM=xterm or its own "mlterm" (both say 8), and says
  // who it is in MLTERM. Its 24-bit colour goes through a small palette of its own, so it gets
  // the cube. A multiplexer inside it inherits MLTERM but draws with its own TERM.
  const bool mlterm = facts.mltermItself && InAnyFamily(facts.term, {"xterm", "mlterm"});
  if (EndsWith(facts.term, "-256color") || InFamily(facts.term, "xterm-direct") || xterm ||
      mlterm || (facts.entry != nullptr && facts.entry->colours >= 256)) {
    return ColourMode::k256;
  }
  return ColourMode::k16;
}

bool ErasesInBackground(const TerminalFacts& facts) {
  if (NamesScreen(facts.term)) return false;  // screen's "defbce off", its shipped default
  if (facts.entry != nullptr && facts.entry->backColourErase) return true;
  return InAnyFamily(facts.term,
                     {"xterm", "vte", "gnome", "konsole", "tmux", "rxvt", "st", "linux"});
}

// The terminals that resize their window to the rows and columns a program asks for (xterm's
// CSI 8 ; rows ; columns t), tried at 80x24 under Xvfb: xterm where allowWindowOps lets it
// (elsewhere it ignores the request, as does its resize -s), urxvt, mlterm and Konsole. VTE's
// terminals, kitty and alacritty ignore it; a multiplexer's pane or the Linux console cannot
// grow. Each is known by what it sets, while TERM is still its own and not a multiplexer's.
bool GrowsOnRequest(const TerminalFacts& facts) {
  if (InFamily(facts.term, "rxvt-unicode")) return true;
  if (!InAnyFamily(facts.term, {"xterm", "mlterm", "konsole"})) return false;
  return facts.xtermItself || facts.mltermItself || facts.konsoleItself;
}

// The terminal repeats the character it printed last by "ESC [ n b" (REP) where its entry says
// so in that form, as xterm's does. An entry without rep (GNU screen's, tmux's, the Linux
// console's) may stand for a terminal that would show the sequence's letter instead. Inside a
// tmux or screen pane whose TERM was set to an outer terminal's (a common setting), the
// multiplexer is what reads the sequence, and tmux repeats a line-drawing character wrongly.
bool RepeatsCharacter(const TerminalFacts& facts) {
  return !facts.inMultiplexer && facts.entry != nullptr &&
         facts.entry->repeatCharacter == "%p1%c\x1b[%p2%{1}%-%db";
}

TerminalProfile ProfileFor(const TerminalFacts& facts) {
  TerminalProfile profile;
  profile.colours = ChooseColourMode(facts);
  profile.erasesInBackground = ErasesInBackground(facts);
  profile.sevenBit = !facts.utf8;
  profile.repeatsCharacter = RepeatsCharacter(facts);
  // Line drawing wants both switches, each short (the way back is part of every restore).
  constexpr std::size_t kLongestSwitch = 16;
  const auto usableSwitch = [](const std::string& bytes) {
    return !bytes.empty() && bytes.size() <= kLongestSwitch;
  };
  if (profile.sevenBit && facts.entry != nullptr && usableSwitch(facts.entry->enterLineDrawing) &&
      usableSwitch(facts.entry->exitLineDrawing) &&
      facts.entry->enableLineDrawing.size() <= kLongestSwitch) {
    profile.lineDrawing = facts.entry->lineDrawing;
    profile.enterLineDrawing = facts.entry->enterLineDrawing;
    profile.exitLineDrawing = facts.entry->exitLineDrawing;
    profile.enableLineDrawing = facts.entry->enableLineDrawing;
  }
  profile.usable = facts.term != "dumb" && (facts.entry == nullptr || facts.entry->canMoveCursor);
  profile.clearOnExit = InAnyFamily(facts.term, {"screen", "linux"});
  profile.growsOnRequest = GrowsOnRequest(facts);
  return profile;
}

bool LocaleIsUtf8() {
  std::string_view name = Variable("LC_ALL");
  if (name.empty()) name = Variable("LC_CTYPE");
  if (name.empty()) name = Variable("LANG");
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = NameSaysUtf8(nl_langinfo(CODESET));
  } else {
    utf8 = NameSaysUtf8(name);  // a locale named but not installed: its name tells
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

TerminalProfile ProfileFromEnvironment() {
  TerminalFacts facts;
  facts.term = Variable("TERM");
  facts.colourTerm = Variable("COLORTERM");
  facts.colourOverride = Variable("QUILLWIRE_COLOURS");
  facts.xtermItself = !Variable("XTERM_VERSION").empty();
  facts.mltermItself = !Variable("MLTERM").empty();
  facts.konsoleItself = !Variable("KONSOLE_VERSION").empty();
  facts.inMultiplexer = !Variable("TMUX").empty() || !Variable("STY").empty();
  facts.utf8 = LocaleIsUtf8();
  const std::optional<terminfo::Entry> entry = terminfo::FindEntry(
      facts.term, terminfo::SearchFolders(std::getenv("TERMINFO"), std::getenv("HOME"),
                                          std::getenv("TERMINFO_DIRS")));
  if (entry) facts.entry = &*entry;
  return ProfileFor(facts);
}

}  // namespace terminal
