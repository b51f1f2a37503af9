// What a libvterm cell's colour is as a PC colour, for the tests and fuzz targets that check the
// renderer's frames in libvterm.
#pragma once

#include <vterm.h>

#include <cstdlib>

#include "console/pc_colours.h"

namespace support {

// A libvterm colour as a PC colour number: -1 for the terminal's default, -2 for anything that
// is no PC colour. An xterm cube entry counts as the PC colour within 10 of it in every channel.
inline int PcColourOf(const VTermColor& colour, bool foreground) {
  constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  int rgb[3] = {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 8) return kAnsiToPc[index];
    if (index < 16) return kAnsiToPc[index - 8] + 8;
    if (index >= 232) return -2;
    // The cube: 16 + 36 r + 6 g + b, each of these levels.
    constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    rgb[0] = kLevels[i / 36];
    rgb[1] = kLevels[(i / 6) % 6];
    rgb[2] = kLevels[i % 6];
    for (int pc = 0; pc < 16; ++pc) {
      const auto& vga = console::kVgaPalette[static_cast<std::size_t>(pc)];
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(rgb[c] - vga[c]) <= 10;
      if (near) return pc;
    }
    return -2;
  }
  for (int pc = 0; pc < 16; ++pc) {
    const auto& vga = console::kVgaPalette[static_cast<std::size_t>(pc)];
    if (rgb[0] == vga[0] && rgb[1] == vga[1] && rgb[2] == vga[2]) return pc;
  }
  return -2;
}

}  // namespace support
