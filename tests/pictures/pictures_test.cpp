// The PNG pictures (the web page's link preview and touch icon), read back by ImageMagick, a
// decoder of its own: the file is whole and every pixel is where it belongs. The screens are
// made by hand here, their colours checked against the VGA palette as the tests know it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "pictures/png.h"
#include "pictures/raster.h"
#include "support/files.h"
#include "support/pc_colour_facts.h"

namespace {

using pictures::kCellHeight;
using pictures::kCellWidth;
using testing_support::kVga;

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
};

// The PNG file as ImageMagick reads it: its size and pixels, or what it said.
Decoded Decode(const std::string& png) {
  testing_support::ScratchFolder folder("qw-png");
  testing_support::WriteFile(folder / "picture.png", png);
  const std::string command =
      std::string(QW_CONVERT) + " " + (folder / "picture.png") + " ppm:- 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[65536];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  const int status = pipe ? ::pclose(pipe) : -1;
  Decoded decoded;
  int maximum = 0;
  int used = 0;
  if (status != 0 ||
      std::sscanf(out.c_str(), "P6 %d %d %d%n", &decoded.width, &decoded.height, &maximum, &used) !=
          3 ||
      maximum != 255) {
    decoded.error = out.substr(0, 400);
    return decoded;
  }
  decoded.rgb.assign(out.begin() + used + 1, out.end());
  if (decoded.rgb.size() != static_cast<std::size_t>(decoded.width) * decoded.height * 3)
    decoded.error = "ppm of " + std::to_string(decoded.rgb.size()) + " bytes";
  return decoded;
}

std::array<int, 3> Pixel(const Decoded& picture, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
  return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

// A screen all blank (light grey on black) but for the cells put in.
struct Put {
  int row, column;
  char32_t c;
  std::uint8_t colour;
};
Decoded Drawn(std::initializer_list<Put> cells) {
  console::ScreenModel model;
  for (const Put& put : cells)
    console::CellAt(model, put.row, put.column) = {console::UnicodeToCp437(put.c).value_or(0),
                                                   put.colour};
  const pictures::Picture picture = pictures::ScreenPicture(model);
  return Decode(pictures::PngFile(picture.width, picture.height, picture.rgb));
}

// Which pixels of a cell have the text's colour, a row a string ('#' the text, '.' the
// background, '?' anything else).
std::vector<std::string> Ink(const Decoded& picture, int row, int column, int fg, int bg) {
  std::vector<std::string> rows;
  for (int y = 0; y < kCellHeight; ++y) {
    std::string line;
    for (int x = 0; x < kCellWidth; ++x) {
      const auto p = Pixel(picture, (column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y);
      line += p == kVga[static_cast<std::size_t>(fg)]   ? '#'
              : p == kVga[static_cast<std::size_t>(bg)] ? '.'
                                                        : '?';
    }
    rows.push_back(line);
  }
  return rows;
}

TEST(Pictures, AScreenIsSevenHundredAndTwentyByFourHundredAndFiftyInTheVgaColours) {
  const Decoded picture = Drawn({{1, 1, U' ', 0x10}, {25, 80, U'█', 0x04}, {13, 40, U' ', 0x70}});
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(picture.width, 720);
  EXPECT_EQ(picture.height, 450);
  // Blank cells are their background alone, a full block its colour alone; light grey on
  // black everywhere else.
  const struct {
    int row, column, colour;
  } solid[] = {{1, 1, 1}, {25, 80, 4}, {13, 40, 7}, {1, 2, 0}, {24, 80, 0}};
  for (const auto& cell : solid) {
    for (const std::string& line : Ink(picture, cell.row, cell.column, cell.colour, cell.colour))
      EXPECT_EQ(line, "#########") << "row " << cell.row << " column " << cell.column;
  }
}

TEST(Pictures, BlocksAndShadesFillTheirPartsOfTheCell) {
  const Decoded picture =
      Drawn({{2, 2, U'▀', 0x1E}, {2, 3, U'▄', 0x1E}, {2, 4, U'▌', 0x1E}, {2, 6, U'▒', 0x1E}});
  ASSERT_EQ(picture.error, "");
  const auto top = Ink(picture, 2, 2, 14, 1);
  const auto bottom = Ink(picture, 2, 3, 14, 1);
  const auto left = Ink(picture, 2, 4, 14, 1);
  for (int y = 0; y < kCellHeight; ++y) {
    EXPECT_EQ(top[static_cast<std::size_t>(y)], y < 9 ? "#########" : ".........") << y;
    EXPECT_EQ(bottom[static_cast<std::size_t>(y)], y < 9 ? "........." : "#########") << y;
    EXPECT_EQ(left[static_cast<std::size_t>(y)], "#####....") << y;
  }
  // The medium shade lights every other pixel of the picture, so neighbouring cells go on (the
  // cell starts at an odd x).
  const auto shade = Ink(picture, 2, 6, 14, 1);
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const int px = 5 * kCellWidth + x, py = kCellHeight + y;
      EXPECT_EQ(shade[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                (px + py) % 2 == 0 ? '#' : '.');
    }
  }
}

TEST(Pictures, LinesJoinTheirNeighboursWithNoGapAndNoStep) {
  // A frame: ╔═╦═╗ over ║ ║ ║ and single lines crossing ┼ beside it.
  const Decoded picture = Drawn({{5, 5, U'╔', 0x0F},
                                 {5, 6, U'═', 0x0F},
                                 {5, 7, U'╦', 0x0F},
                                 {5, 8, U'═', 0x0F},
                                 {5, 9, U'╗', 0x0F},
                                 {6, 5, U'║', 0x0F},
                                 {6, 7, U'║', 0x0F},
                                 {6, 9, U'║', 0x0F},
                                 {8, 5, U'─', 0x0F},
                                 {8, 6, U'┼', 0x0F},
                                 {8, 7, U'─', 0x0F},
                                 {7, 6, U'│', 0x0F},
                                 {9, 6, U'│', 0x0F}});
  ASSERT_EQ(picture.error, "");
  const auto ink = [&](int row, int column) { return Ink(picture, row, column, 15, 0); };
  // Across each vertical cell boundary of a horizontal run, the lit rows are the same.
  const auto lastColumn = [](const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r.back();
    return s;
  };
  const auto firstColumn = [](const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r.front();
    return s;
  };
  for (int column = 5; column < 9; ++column)
    EXPECT_EQ(lastColumn(ink(5, column)), firstColumn(ink(5, column + 1)))
        << "after column " << column;
  EXPECT_EQ(lastColumn(ink(8, 5)), firstColumn(ink(8, 6)));
  EXPECT_EQ(lastColumn(ink(8, 6)), firstColumn(ink(8, 7)));
  // Down each horizontal boundary of a vertical run, the lit columns are the same.
  for (const auto& [upper, column] : {std::pair{5, 5}, {5, 7}, {5, 9}, {7, 6}, {8, 6}})
    EXPECT_EQ(ink(upper, column).back(), ink(upper + 1, column).front()) << upper << "," << column;
  // A single line is one pixel, in the cell's middle row; a double line two, a gap between.
  EXPECT_EQ(ink(8, 5)[8], "#########");
  EXPECT_EQ(ink(8, 5)[7], ".........");
  EXPECT_EQ(ink(6, 5)[0], "..#...#..");
  // Only the two colours: a line is never smoothed.
  for (int row : {5, 6, 8})
    for (int column = 5; column <= 9; ++column)
      for (const std::string& line : ink(row, column)) EXPECT_EQ(line.find('?'), std::string::npos);
}

TEST(Pictures, LettersAreTheirTwoColoursAndTheBlendsBetween) {
  const Decoded picture = Drawn({{3, 10, U'A', 0x1F}, {3, 11, U'g', 0x4E}, {3, 12, U'é', 0x02}});
  ASSERT_EQ(picture.error, "");
  const struct { int column, fg, bg; } letters[] = {{10, 15, 1}, {11, 14, 4}, {12, 2, 0}};
  for (const auto& letter : letters) {
    int full = 0;
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const auto p = Pixel(picture, (letter.column - 1) * kCellWidth + x, 2 * kCellHeight + y);
        const auto& f = kVga[static_cast<std::size_t>(letter.fg)];
        const auto& b = kVga[static_cast<std::size_t>(letter.bg)];
        for (std::size_t i = 0; i < 3; ++i) {
          EXPECT_GE(p[i], std::min(f[i], b[i])) << letter.column << ": " << x << "," << y;
          EXPECT_LE(p[i], std::max(f[i], b[i])) << letter.column << ": " << x << "," << y;
        }
        full += p == f;
      }
    }
    EXPECT_GE(full, 4) << "column " << letter.column << " has too little ink";
  }
  // The g's tail goes below the line the A stands on.
  const auto a = Ink(picture, 3, 10, 15, 1);
  const auto g = Ink(picture, 3, 11, 14, 4);
  EXPECT_EQ(a[14].find_first_not_of('.'), std::string::npos);
  EXPECT_NE(g[14].find_first_not_of('.'), std::string::npos);
}

TEST(Pictures, ThePngHoldsAnyPixelsExactly) {
  // Noise, runs longer than deflate's longest copy, and rows repeated from further back than
  // its window, in a picture whose width is no multiple of anything the encoder counts in.
  std::mt19937 random(7);
  const int width = 613, height = 97;
  pictures::Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) {
      std::uint8_t value = static_cast<std::uint8_t>(random());
      if (y % 4 == 1) value = static_cast<std::uint8_t>(x < 900 ? 200 : x % 3);
      if (y % 4 == 2 && y >= 40)
        value = picture.rgb[static_cast<std::size_t>((y - 38) * width * 3 + x)];
      picture.rgb.push_back(value);
    }
  }
  const Decoded decoded = Decode(pictures::PngFile(width, height, picture.rgb));
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  EXPECT_TRUE(decoded.rgb == picture.rgb);
  // A single pixel, and a picture of one colour.
  const Decoded one = Decode(pictures::PngFile(1, 1, std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(one.rgb, (std::vector<std::uint8_t>{1, 2, 3}));
  const std::vector<std::uint8_t> flat(320 * 200 * 3, 85);
  EXPECT_EQ(Decode(pictures::PngFile(320, 200, flat)).rgb, flat);
}

TEST(Pictures, ACroppedPictureIsThatPartOfTheWhole) {
  console::ScreenModel model;
  for (int column = 1; column <= 80; ++column)
    console::CellAt(model, 9, column) = {static_cast<std::uint8_t>('A' + column % 26),
                                         static_cast<std::uint8_t>(column % 128)};
  const pictures::Picture whole = pictures::ScreenPicture(model);
  const pictures::Picture part = pictures::Cropped(whole, 382, 99, 180, 180);
  const Decoded decoded = Decode(pictures::PngFile(part.width, part.height, part.rgb));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.width, 180);
  ASSERT_EQ(decoded.height, 180);
  for (int y = 0; y < 180; y += 7) {
    for (int x = 0; x < 180; x += 5) {
      const std::size_t at = ((static_cast<std::size_t>(y) + 99) * 720 + x + 382) * 3;
      EXPECT_EQ(Pixel(decoded, x, y),
                (std::array<int, 3>{whole.rgb[at], whole.rgb[at + 1], whole.rgb[at + 2]}))
          << x << "," << y;
    }
  }
}

// The tool as the web build runs it: a crop outside the picture, or of an SVG, is refused, and
// Page One comes out whole.
TEST(Pictures, TheToolRefusesACropOutsideThePicture) {
  const std::string tool = std::string(QW_BINARY_DIR) + "/tools/pictures/screen_picture";
  for (const char* crop : {"700,0,100,10", "0,0,0,10", "-1,0,10,10", "1,2,3", "0,440,10,11"}) {
    const int status =
        std::system((tool + " --png --crop " + crop + " '' >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << crop;
  }
  // A crop is of the PNG picture: with an SVG it is refused, not quietly left out.
  const int svg = std::system((tool + " --crop 0,0,10,10 '' >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(svg) && WEXITSTATUS(svg) == 2);
  testing_support::ScratchFolder folder("qw-png");
  ASSERT_EQ(std::system((tool + " --png '' >" + (folder / "one.png")).c_str()), 0);
  const Decoded page = Decode(testing_support::ReadFile(folder / "one.png"));
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.width, 720);
  EXPECT_EQ(page.height, 450);
}

}  // namespace
