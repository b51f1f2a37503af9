// The PC's colour numbers beside the ANSI rendition's: the same eight colours in another order
// (PC 1 is blue, ANSI 1 red). The mapping is its own inverse, so one table serves both ways.
#pragma once

#include <array>
#include <cstdint>

namespace console {

inline constexpr std::uint8_t kAnsiPcSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// SGR 30-37 / 40-47 colour number n as a PC colour number, and back.
constexpr int AnsiToPc(int ansi) {
  return kAnsiPcSwap[ansi & 7];
}
constexpr int PcToAnsi(int pc) {
  return kAnsiPcSwap[pc & 7];
}

// The VGA palette: PC colour 0-15 as red, green, blue.
inline constexpr std::array<std::array<std::uint8_t, 3>, 16> kVgaPalette = {{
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

}  // namespace console
