// The terminal's pen: SGR for a PC colour byte in the terminal's colour mode.
#include "terminal/pen.h"

#include <string>

#include "console/pc_colours.h"
#include "terminal/renderer.h"

namespace terminal::render {

using console::kVgaPalette;
using console::PcToAnsi;

// The cube's levels are 0, 95, 135, 175, 215 and 255; index 16 + 36 r + 6 g + b. VGA's 170 is
// nearest 175, its 85 nearest 95. (The grey ramp's 88 would be nearer for dark grey, but the
// cube keeps grey and colour alike on terminals that retune the ramp.)
const std::array<std::uint8_t, 16> kCubeIndex = {
    16,   // black        0,0,0
    19,   // blue         0,0,175
    34,   // green        0,175,0
    37,   // cyan         0,175,175
    124,  // red          175,0,0
    127,  // magenta      175,0,175
    130,  // brown        175,95,0
    145,  // light grey   175,175,175
    59,   // dark grey    95,95,95
    63,   // light blue   95,95,255
    83,   // light green  95,255,95
    87,   // light cyan   95,255,255
    203,  // light red    255,95,95
    207,  // light magenta 255,95,255
    227,  // yellow       255,255,95
    231,  // white        255,255,255
};

namespace {

void AppendNumber(std::string& out, int number) {
  out += std::to_string(number);
}

void AppendColour(std::string& out, bool foreground, int colour, ColourMode colours) {
  if (!out.empty() && out.back() != '[') out += ';';
  switch (colours) {
    case ColourMode::k24Bit: {
      const auto& rgb = kVgaPalette[static_cast<std::size_t>(colour)];
      out += foreground ? "38;2;" : "48;2;";
      AppendNumber(out, rgb[0]);
      out += ';';
      AppendNumber(out, rgb[1]);
      out += ';';
      AppendNumber(out, rgb[2]);
      return;
    }
    case ColourMode::k256:
      out += foreground ? "38;5;" : "48;5;";
      AppendNumber(out, kCubeIndex[static_cast<std::size_t>(colour)]);
      return;
    case ColourMode::k16:
      if (foreground) {
        AppendNumber(out, (colour < 8 ? 30 : 90) + PcToAnsi(colour));
      } else {
        AppendNumber(out, 40 + PcToAnsi(colour));
      }
      return;
  }
}

void AppendParameter(std::string& out, int parameter) {
  if (!out.empty() && out.back() != '[') out += ';';
  AppendNumber(out, parameter);
}

}  // namespace

void SetPen(std::string& out, int& pen, std::uint8_t colour, ColourMode colours) {
  if (pen == colour) return;
  const int foreground = colour & 0x0F;
  const int background = (colour >> 4) & 0x07;
  const bool blink = (colour & 0x80) != 0;
  out += "\x1b[";
  if (pen < 0) {
    out += '0';
    AppendColour(out, true, foreground, colours);
    AppendColour(out, false, background, colours);
    if (blink) AppendParameter(out, 5);
  } else {
    const bool wasBlinking = (pen & 0x80) != 0;
    if (wasBlinking != blink) AppendParameter(out, blink ? 5 : 25);
    // The Linux console takes 90-97 as intensity and colour, and 30-37 as colour alone: from a
    // bright foreground to a normal one, intensity is cleared too, or it would stay bright. The
    // indexed and direct colours carry no intensity.
    if (colours == ColourMode::k16 && (pen & 0x08) != 0 && foreground < 8) {
      AppendParameter(out, 22);
    }
    if ((pen & 0x0F) != foreground) AppendColour(out, true, foreground, colours);
    if (((pen >> 4) & 0x07) != background) AppendColour(out, false, background, colours);
  }
  out += 'm';
  pen = colour;
}

}  // namespace terminal::render
