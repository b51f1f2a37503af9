// Drawing cells into pixels. The lines follow the web page's rules (web/page/page.js, DrawBox):
// a double line is one thick line with the gap cut out again, and single lines meet it exactly.
#include "pictures/raster.h"

#include <array>
#include <cmath>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_colours.h"

namespace pictures {
namespace {

// Each byte's glyph from the font, a row a string: '.' no ink, 1 to f the ink from 1/15 to full.
using GlyphRows = std::array<const char*, kCellHeight>;
constexpr GlyphRows kGlyphs[256] = {
#include "pictures/glyphs.inc"
};

// How many lines (0, 1 or 2) leave a line-drawing character's cell: up, down, left, right.
struct BoxArms {
  char32_t character;
  std::string_view arms;
};
constexpr BoxArms kBoxArms[] = {
    {U'─', "0011"}, {U'│', "1100"}, {U'┌', "0101"}, {U'┐', "0110"}, {U'└', "1001"}, {U'┘', "1010"},
    {U'├', "1101"}, {U'┤', "1110"}, {U'┬', "0111"}, {U'┴', "1011"}, {U'┼', "1111"}, {U'═', "0022"},
    {U'║', "2200"}, {U'╒', "0102"}, {U'╓', "0201"}, {U'╔', "0202"}, {U'╕', "0120"}, {U'╖', "0210"},
    {U'╗', "0220"}, {U'╘', "1002"}, {U'╙', "2001"}, {U'╚', "2002"}, {U'╛', "1020"}, {U'╜', "2010"},
    {U'╝', "2020"}, {U'╞', "1102"}, {U'╟', "2201"}, {U'╠', "2202"}, {U'╡', "1120"}, {U'╢', "2210"},
    {U'╣', "2220"}, {U'╤', "0122"}, {U'╥', "0211"}, {U'╦', "0222"}, {U'╧', "1022"}, {U'╨', "2011"},
    {U'╩', "2022"}, {U'╪', "1122"}, {U'╫', "2211"}, {U'╬', "2222"},
};

// The blocks as parts of the cell: left, top, right and bottom in halves.
struct Block {
  char32_t character;
  int left, top, right, bottom;
};
constexpr Block kBlocks[] = {
    {U'█', 0, 0, 2, 2}, {U'▀', 0, 0, 2, 1}, {U'▄', 0, 1, 2, 2},
    {U'▌', 0, 0, 1, 2}, {U'▐', 1, 0, 2, 2},
};

// The shades: which pixels of each 2x2 square of the picture are lit, left to right, top down.
struct Shade {
  char32_t character;
  std::array<bool, 4> lit;
};
constexpr Shade kShades[] = {
    {U'░', {true, false, false, false}},
    {U'▒', {true, false, false, true}},
    {U'▓', {true, true, true, false}},
};

using Rgb = std::array<std::uint8_t, 3>;

struct Pen {
  Picture& picture;
  Rgb foreground;
  Rgb background;
};

void Fill(Picture& picture, int left, int top, int right, int bottom, Rgb colour) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
      for (std::size_t i = 0; i < 3; ++i) picture.rgb[at + i] = colour[i];
    }
  }
}

int Round(double value) {
  return static_cast<int>(std::floor(value + 0.5));
}

// Where a single arm that meets a double line ends: the centre when a line goes on opposite,
// the near side of a double line that runs on through, the far side at a corner.
int Reach(int opposite, int sideA, int sideB, int centre, int nearSide, int farSide) {
  if (opposite != 0) return centre;
  if (sideA == 2 && sideB == 2) return nearSide;
  if (sideA == 2 || sideB == 2) return farSide;
  return centre;
}

// A line-drawing character in the cell at (x, y). A line is tx (ty) thick and a single one runs
// at sx (sy); a double line's two strokes stand dx (dy) either side of it. The sizes come from
// the cell's as the page works them out, so that they are the same at 9x18.
void DrawBox(const Pen& pen, std::string_view arms, int x, int y) {
  const int up = arms[0] - '0', down = arms[1] - '0', left = arms[2] - '0', right = arms[3] - '0';
  const int w = kCellWidth, h = kCellHeight;
  const int tx = std::max(1, Round(w / 9.0)), ty = std::max(1, Round(h / 16.0));
  const int dx = std::max(tx, Round(w / 6.0)), dy = std::max(ty, Round(h / 8.0));
  const int sx = x + (w - tx) / 2, sy = y + (h - ty) / 2;
  const bool vd = up == 2 || down == 2, hd = left == 2 || right == 2;
  Picture& p = pen.picture;
  // Double arms: thick, then the gap in the background colour.
  for (int pass = 0; pass < 2; ++pass) {
    const Rgb colour = pass == 0 ? pen.foreground : pen.background;
    const int gx = pass == 0 ? 0 : tx, gy = pass == 0 ? 0 : ty;
    if (right == 2) Fill(p, vd ? sx - dx + gx : sx, sy - dy + gy, x + w, sy + dy + ty - gy, colour);
    if (left == 2)
      Fill(p, x, sy - dy + gy, vd ? sx + dx + tx - gx : sx + tx, sy + dy + ty - gy, colour);
    if (down == 2) Fill(p, sx - dx + gx, hd ? sy - dy + gy : sy, sx + dx + tx - gx, y + h, colour);
    if (up == 2)
      Fill(p, sx - dx + gx, y, sx + dx + tx - gx, hd ? sy + dy + ty - gy : sy + ty, colour);
  }
  const Rgb ink = pen.foreground;
  if (right == 1) Fill(p, Reach(left, up, down, sx, sx + dx, sx - dx), sy, x + w, sy + ty, ink);
  if (left == 1)
    Fill(p, x, sy, Reach(right, up, down, sx + tx, sx - dx + tx, sx + dx + tx), sy + ty, ink);
  if (down == 1) Fill(p, sx, Reach(up, left, right, sy, sy + dy, sy - dy), sx + tx, y + h, ink);
  if (up == 1)
    Fill(p, sx, y, sx + tx, Reach(down, left, right, sy + ty, sy - dy + ty, sy + dy + ty), ink);
}

// The shapes: true when c is a line, block or shade, drawn into the cell at (x, y).
bool DrawShape(const Pen& pen, char32_t c, int x, int y) {
  for (const BoxArms& box : kBoxArms) {
    if (box.character == c) {
      DrawBox(pen, box.arms, x, y);
      return true;
    }
  }
  if (const std::optional<Area> block = BlockArea(c, x, y)) {
    Fill(pen.picture, block->left, block->top, block->right, block->bottom, pen.foreground);
    return true;
  }
  for (const Shade& shade : kShades) {
    if (shade.character != c) continue;
    for (int py = y; py < y + kCellHeight; ++py) {
      for (int px = x; px < x + kCellWidth; ++px) {
        if (shade.lit[static_cast<std::size_t>((py % 2) * 2 + px % 2)])
          Fill(pen.picture, px, py, px + 1, py + 1, pen.foreground);
      }
    }
    return true;
  }
  return false;
}

// A glyph from the font: each pixel between the background and the text's colour by its ink.
void DrawGlyph(const Pen& pen, std::uint8_t glyph, int x, int y) {
  const GlyphRows& rows = kGlyphs[glyph];
  if (rows[0] == nullptr) return;
  for (int r = 0; r < kCellHeight; ++r) {
    for (int c = 0; c < kCellWidth; ++c) {
      const char mark = rows[static_cast<std::size_t>(r)][c];
      const int ink = mark == '.' ? 0 : (mark <= '9' ? mark - '0' : mark - 'a' + 10);
      if (ink == 0) continue;
      Rgb colour;
      for (std::size_t i = 0; i < 3; ++i)
        colour[i] = static_cast<std::uint8_t>(
            Round((pen.foreground[i] * ink + pen.background[i] * (15 - ink)) / 15.0));
      Fill(pen.picture, x + c, y + r, x + c + 1, y + r + 1, colour);
    }
  }
}

int HalfEdge(int edge, int from, int length) {
  return from + (edge == 1 ? Round(length / 2.0) : edge * length / 2);
}

}  // namespace

std::optional<Area> BlockArea(char32_t c, int x, int y) {
  for (const Block& block : kBlocks) {
    if (block.character == c) {
      return Area{HalfEdge(block.left, x, kCellWidth), HalfEdge(block.top, y, kCellHeight),
                  HalfEdge(block.right, x, kCellWidth), HalfEdge(block.bottom, y, kCellHeight)};
    }
  }
  return std::nullopt;
}

Picture ScreenPicture(const console::ScreenModel& model) {
  Picture picture{console::kColumns * kCellWidth, console::kRows * kCellHeight, {}};
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell cell = console::CellAt(model, row, column);
      const Pen pen{picture, console::kVgaPalette[cell.colour & 15u],
                    console::kVgaPalette[(cell.colour >> 4) & 7u]};
      const int x = (column - 1) * kCellWidth, y = (row - 1) * kCellHeight;
      Fill(picture, x, y, x + kCellWidth, y + kCellHeight, pen.background);
      if (!DrawShape(pen, console::kCp437ToUnicode[cell.glyph], x, y))
        DrawGlyph(pen, cell.glyph, x, y);
    }
  }
  return picture;
}

Picture Cropped(const Picture& picture, int left, int top, int width, int height) {
  Picture part{width, height, {}};
  for (int y = top; y < top + height; ++y) {
    const auto from =
        picture.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * picture.width + left) * 3;
    part.rgb.insert(part.rgb.end(), from, from + static_cast<std::ptrdiff_t>(width) * 3);
  }
  return part;
}

}  // namespace pictures
