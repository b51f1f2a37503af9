// The reader's screen drawn into pixels in the web page's way, at 9x18-pixel cells: the VGA
// palette, the page's font for the glyphs, and the lines, blocks and shades as shapes that join.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/screen_model.h"

namespace pictures {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 18;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row from the top left, three bytes a pixel
};

// A rectangle of pixels: left and top in it, right and bottom just outside.
struct Area {
  int left, top, right, bottom;
};

// Where a block character (full, upper, lower, left or right half) fills the cell whose top
// left pixel is (x, y); nothing for any other character. The halves split as the web page
// splits them, an odd pixel to the left or upper half.
std::optional<Area> BlockArea(char32_t c, int x, int y);

// The 80x25 screen as a 720x450 picture; blinking text is shown lit.
Picture ScreenPicture(const console::ScreenModel& model);

// The part of picture whose top left is (left, top), width x height, inside the picture.
Picture Cropped(const Picture& picture, int left, int top, int width, int height);

}  // namespace pictures
