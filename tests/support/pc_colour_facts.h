// The PC's colours as the tests know them, written down here from the VGA card's documentation
// rather than taken from the console, so that a wrong entry in the program's own table is caught
// by every test that reads a terminal's colours back: the VGA palette, the order of the ANSI
// colours against the PC's, and xterm's 256-colour cube and grey ramp.
#pragma once

#include <array>

namespace testing_support {

// Colour numbers of SGR 30-37 (and 40-47, 90-97, 100-107) in order, as PC colour numbers: ANSI
// counts red, green, yellow; the PC blue, green, cyan.
inline constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette: PC colour 0-15 as red, green and blue. Brown is dark yellow with its green
// halved; the bright colours add 85 to every channel.
inline constexpr std::array<std::array<int, 3>, 16> kVga = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// xterm's 256-colour cube: index 16 + 36 r + 6 g + b over these levels.
inline constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

inline std::array<int, 3> CubeRgb(int index) {
  const int i = index - 16;
  return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
}

// The PC colour nearest to a colour, by the sum of the squares of the channels' differences.
inline int NearestVga(int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = r - kVga[i][0], dg = g - kVga[i][1], db = b - kVga[i][2];
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// The PC colour whose palette entry is exactly this colour; -1 when none is.
inline int ExactVga(int r, int g, int b) {
  for (int i = 0; i < 16; ++i) {
    if (kVga[i][0] == r && kVga[i][1] == g && kVga[i][2] == b) return i;
  }
  return -1;
}

}  // namespace testing_support
