// What a libvterm cell's colour is as a PC colour, for the tests and fuzz targets that check the
// renderer's frames in libvterm.
#pragma once

#include <vterm.h>

#include <cstdlib>

#include "support/pc_colour_facts.h"

namespace testing_support {

// A libvterm colour as a PC colour number: -1 for the terminal's default, -2 for anything that
// is no PC colour. An xterm cube entry counts as the PC colour within 10 of it in every channel.
inline int PcColourOf(const VTermColor& colour, bool foreground) {
  using testing_support::kAnsiToPc;
  using testing_support::kVga;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 8) return kAnsiToPc[index];
    if (index < 16) return kAnsiToPc[index - 8] + 8;
    if (index >= 232) return -2;
    const auto cube = testing_support::CubeRgb(index);
    for (int pc = 0; pc < 16; ++pc) {
      const auto& vga = kVga[static_cast<std::size_t>(pc)];
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(cube[c] - vga[c]) <= 10;
      if (near) return pc;
    }
    return -2;
  }
  const int pc = testing_support::ExactVga(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  return pc >= 0 ? pc : -2;
}

}  // namespace testing_support
