// The 7-bit forms of code page 437.
#include "terminal/seven_bit.h"

namespace terminal {

namespace {

// 0x00-0x1F (the control-code glyphs: faces, suits, notes, arrows...) and 0x80-0xFF, sixteen
// to a row; 0x20-0x7E are ASCII already and 0x7F is the house.
constexpr std::string_view kLow =
    " oov****#oomfdd*"   // 00: blank, faces, suits, bullet, circles, male, female, notes, sun
    "><|!PS_|^v><L-^v";  // 10: pointers, arrows, pilcrow, section, bar, right angle, triangles
constexpr std::string_view kHigh =
    "CueaaaaceeeiiiAA"  // 80
    "EaAooouuyOUcLYPf"  // 90
    "aiounNao?--?"
    "?!<>"               // A0: ... inverted and plain negation, halves and quarters, guillemets
    ".:#|++++++|+++++"   // B0: shades, then frame lines
    "++++-++++++++=++"   // C0
    "+++++++++++#_||\""  // D0: ... full, lower, left, right and upper blocks
    "aBGpSsutFOOd8fen"   // E0: Greek letters and infinity
    "=+><()/~o..vn2# ";  // F0: ... degree, bullets, root, square; 0xFF a blank

// 0xB3-0xDA: the frame lines, single and double, as DEC special graphics.
constexpr std::string_view kLines =
    "xuuukkuxkjjjkmvwtqntt"  // B3 | -| =| -|| ... C7
    "mlvwtqnvvwwmmllnnjl";   // C8 ... DA

}  // namespace

char AsciiForm(std::uint8_t glyph) {
  if (glyph < 0x20) return kLow[glyph];
  if (glyph < 0x7F) return static_cast<char>(glyph);
  if (glyph == 0x7F) return '^';
  return kHigh[glyph - 0x80];
}

char LineDrawingForm(std::uint8_t glyph) {
  if (glyph < 0xB3 || glyph > 0xDA) return 0;
  return kLines[glyph - 0xB3];
}

char TerminalLineCharacter(std::string_view acsc, char vt100) {
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    if (acsc[i] != vt100) continue;
    const char shown = acsc[i + 1];
    return (shown > 0x20 && shown < 0x7F) ? shown : 0;
  }
  return 0;
}

}  // namespace terminal
