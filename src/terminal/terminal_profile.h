// What a terminal can show, decided once at start from TERM, COLORTERM, the locale, the
// terminal's terminfo entry and QUILLWIRE_COLOURS: how colours are sent, whether erasing fills
// with the current background, whether output must stay 7-bit (and how lines are then drawn),
// whether the terminal can be used at all, whether the screen is cleared on the way out, and
// whether it may be asked for a larger window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminfo.h"

namespace terminal {

enum class ColourMode {
  k16,    // SGR 30-37, 90-97 and 40-47: the terminal's own palette
  k256,   // the 16 PC colours as the nearest entries of xterm's 256-colour cube
  k24Bit  // the VGA palette exactly, as 24-bit colour
};

// What the program is told about its terminal. Absent variables are empty.
struct TerminalFacts {
  std::string_view term;                   // TERM
  std::string_view colourTerm;             // COLORTERM
  std::string_view colourOverride;         // QUILLWIRE_COLOURS: "16", "256" or "24bit"
  const terminfo::Entry* entry = nullptr;  // TERM's compiled entry, where one is installed
  bool xtermItself = false;    // XTERM_VERSION is set: xterm itself started this program
  bool mltermItself = false;   // MLTERM is set: mlterm started this program (or its parent)
  bool konsoleItself = false;  // KONSOLE_VERSION is set: Konsole started it
  bool inMultiplexer = false;  // TMUX or STY is set: a tmux or GNU screen pane, whatever TERM says
  bool utf8 = true;            // the locale's code set is UTF-8
};

struct TerminalProfile {
  ColourMode colours = ColourMode::k16;
  bool erasesInBackground = false;  // "ESC [K" and "ESC [n X" fill with the current background
  bool sevenBit = false;            // only 7-bit bytes may be sent (the locale is not UTF-8)
  bool repeatsCharacter = false;    // "ESC [ n b" repeats the character just printed n times
  std::string lineDrawing;          // acsc pairs, when line drawing can be used in 7-bit output
  std::string enterLineDrawing;     // the sequences that switch to and from line drawing
  std::string exitLineDrawing;
  std::string enableLineDrawing;  // sent once before line drawing is first used
  bool usable = true;             // the terminal can move its cursor
  bool clearOnExit = false;       // the terminal may keep the screen after exit
  bool growsOnRequest = false;    // the terminal may grow its window when asked (CSI 8 ; r ; c t)
};

ColourMode ChooseColourMode(const TerminalFacts& facts);
bool ErasesInBackground(const TerminalFacts& facts);
bool GrowsOnRequest(const TerminalFacts& facts);
bool RepeatsCharacter(const TerminalFacts& facts);
TerminalProfile ProfileFor(const TerminalFacts& facts);

// The value of QUILLWIRE_COLOURS as a mode; nothing for an unset or unknown value.
std::optional<ColourMode> ColourOverride(std::string_view value);

// True when the locale of this environment (LC_ALL, else LC_CTYPE, else LANG) has the UTF-8
// code set.
bool LocaleIsUtf8();

// The profile of the terminal this process was started on, from its environment.
TerminalProfile ProfileFromEnvironment();

}  // namespace terminal
