// The bytes a Screen may hold, the renditions and cursor moves the emitters write, and the check
// that every emitted Screen stays within that repertoire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace qwc {

inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kNormalColours = "\x1b[0m";
inline constexpr std::string_view kResetSequence = "\x1b[0;m";
inline constexpr std::string_view kSaveCursor = "\x1b[s";
inline constexpr std::string_view kRestoreCursor = "\x1b[u";

// A glyph byte that a Screen may hold: printable ASCII, 0x04, 0x0F and 0x80-0xFF.
bool IsScreenGlyph(std::uint8_t byte);

// The screen byte of a Unicode character, or nothing when it has no code page 437 form that a
// Screen may hold (control characters among them). U+2666 is 0x04 and U+263C is 0x0F.
std::optional<std::uint8_t> ScreenGlyph(char32_t character);

// A cell colour byte (bits 0-3 foreground, 4-6 background, 7 blink) as a rendition state.
console::Rendition RenditionOf(std::uint8_t colour);

// The shortest rendition sequence that gets from one state to another ("" when they are equal).
// Bright and blink only go off with 0, so such a change is written "ESC [0;...m".
std::string SgrTransition(console::Rendition from, console::Rendition to);

// A rendition that selects `to` whatever was in force: "ESC [0;...m" (or "ESC [0m").
std::string SgrAbsolute(console::Rendition to);
// Every attribute spelled out, as a screen's opening states its colours: "ESC [0;1;33;40m".
std::string SgrFull(console::Rendition to);

// The shortest absolute cursor position: "ESC [r;cH", "ESC [rH" for column 1, "ESC [;cH" on
// row 1, "ESC [H" for the home position.
std::string CursorTo(int row, int column);

// "ESC [nX" for a cursor move by n (n > 0), "ESC [X" for n == 1.
std::string CursorBy(char final, int count);

// The shortest way to move the cursor: an absolute position, relative moves, or line feeds
// followed by a move to the right. Line feeds are used only when `lineFeeds` is true and never
// from row 25 (they would scroll the screen).
std::string CheapestMove(int fromRow, int fromColumn, int toRow, int toColumn, bool relative,
                         bool lineFeeds);

struct EncodingProblem {
  std::size_t offset = 0;
  std::string message;
};

// Checks a Screen against the encoding subset: escape sequences ESC [ digits and semicolons and
// one of H J A B C D s u m (J only as "ESC [2J"; m with 0, 1, 5, 30-37, 39, 40-47 or empty),
// line feeds and glyph bytes. Returns the first problem.
std::optional<EncodingProblem> CheckEncoding(std::string_view screen);

}  // namespace qwc
