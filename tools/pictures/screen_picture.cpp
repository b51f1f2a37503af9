// screen_picture: runs the reader headless, presses the given keys, and writes the screen it
// then shows as a picture: by default an SVG, the 80x25 cells in their colours in a monospace
// font; with --png a PNG file drawn here, pixel for pixel, the same in every browser and preview.
//
//   screen_picture [--normal] [--png [--crop LEFT,TOP,WIDTH,HEIGHT]] KEYS > picture
//
// KEYS are pressed one at a time; "^[" is ESC, "^1" is F1 and "^2" F2. The reader starts in
// quiet mode (straight at Page One) unless --normal is given. --crop keeps that part of the
// 720x450 PNG, in its pixels; it goes with --png alone.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "headless/headless.h"
#include "pictures/png.h"
#include "pictures/raster.h"
#include "shell/program.h"

namespace {

using pictures::kCellHeight;
using pictures::kCellWidth;
constexpr int kPictureWidth = console::kColumns * kCellWidth;
constexpr int kPictureHeight = console::kRows * kCellHeight;

// What the picture is to be, from the command line.
struct Request {
  bool normal = false;
  bool png = false;
  bool cropped = false;
  int crop[4] = {0, 0, kPictureWidth, kPictureHeight};
};
Request request;

// A PC colour as the VGA palette's "#rrggbb".
std::string Hex(int colour) {
  const auto& rgb = console::kVgaPalette[static_cast<std::size_t>(colour)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::string Escaped(char32_t c) {
  if (c == U'&') return "&amp;";
  if (c == U'<') return "&lt;";
  if (c == U'>') return "&gt;";
  std::string out;
  console::AppendUtf8(out, c);
  return out;
}

// A block character as a rectangle of its cell, so that neighbouring blocks join whatever font
// shows the picture; false for any other character.
bool WriteBlock(std::string& svg, char32_t c, int column, int row, const std::string& colour,
                bool blinks) {
  const auto area = pictures::BlockArea(c, (column - 1) * kCellWidth, (row - 1) * kCellHeight);
  if (!area) return false;
  svg += "<rect x=\"" + std::to_string(area->left) + "\" y=\"" + std::to_string(area->top) +
         "\" width=\"" + std::to_string(area->right - area->left) + "\" height=\"" +
         std::to_string(area->bottom - area->top) + "\" fill=\"" + colour + "\"" +
         (blinks ? " class=\"b\"" : "") + "/>\n";
  return true;
}

void WriteSvg(const console::ScreenModel& model) {
  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kPictureWidth) +
         "\" height=\"" + std::to_string(kPictureHeight) +
         "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\" "
         "shape-rendering=\"crispEdges\">\n";
  // The blink's style only where something blinks: a site whose policy allows no inline style
  // (the web edition's) shows a picture without one as it is.
  bool blinks = false;
  for (const console::Cell& cell : model.cells) blinks = blinks || (cell.colour & 0x80) != 0;
  if (blinks)
    svg += "<style>.b{animation:b 1s steps(1) infinite}@keyframes b{50%{opacity:0}}</style>\n";
  for (int row = 1; row <= 25; ++row) {
    // Backgrounds: one rectangle for each run of equal colour.
    int start = 1;
    for (int column = 2; column <= 81; ++column) {
      const int background = (console::CellAt(model, row, start).colour >> 4) & 7;
      if (column <= 80 && ((console::CellAt(model, row, column).colour >> 4) & 7) == background) {
        continue;
      }
      svg += "<rect x=\"" + std::to_string((start - 1) * kCellWidth) + "\" y=\"" +
             std::to_string((row - 1) * kCellHeight) + "\" width=\"" +
             std::to_string((column - start) * kCellWidth) + "\" height=\"" +
             std::to_string(kCellHeight) + "\" fill=\"" + Hex(background) + "\"/>\n";
      start = column;
    }
    for (int column = 1; column <= 80; ++column) {
      const console::Cell cell = console::CellAt(model, row, column);
      const char32_t c = console::kCp437ToUnicode[cell.glyph];
      if (c == U' ' || c == 0xA0) continue;
      if (WriteBlock(svg, c, column, row, Hex(cell.colour & 15), (cell.colour & 0x80) != 0))
        continue;
      svg += "<text x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
             std::to_string(row * kCellHeight - 5) + "\" fill=\"" + Hex(cell.colour & 15) + "\"" +
             ((cell.colour & 0x80) ? " class=\"b\"" : "") + " textLength=\"" +
             std::to_string(kCellWidth) + "\">" + Escaped(c) + "</text>\n";
    }
  }
  svg += "</svg>\n";
  std::fwrite(svg.data(), 1, svg.size(), stdout);
}

void WritePng(const console::ScreenModel& model) {
  const pictures::Picture picture =
      pictures::Cropped(pictures::ScreenPicture(model), request.crop[0], request.crop[1],
                        request.crop[2], request.crop[3]);
  const std::string png = pictures::PngFile(picture.width, picture.height, picture.rgb);
  std::fwrite(png.data(), 1, png.size(), stdout);
}

// When every key has been pressed, the screen the reader waits on is the picture.
void AtKeyWait(const console::ScreenModel& model) {
  if (headless::KeysLeft() != 0) return;
  if (request.png) {
    WritePng(model);
  } else {
    WriteSvg(model);
  }
  std::fflush(stdout);
  _exit(0);
}

std::string Keys(const char* text) {
  std::string keys;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '^' && p[1] == '[') {
      keys += '\x1b';
      ++p;
    } else if (p[0] == '^' && p[1] >= '1' && p[1] <= '2') {
      keys += '\0';
      keys += static_cast<char>(59 + (p[1] - '1'));
      ++p;
    } else {
      keys += *p;
    }
  }
  return keys;
}

void RunProgram(void*) {
  const char* quiet[] = {"quillwire", "/0"};
  const char* plain[] = {"quillwire"};
  if (request.normal) {
    shell::RunMagazine(1, plain);
  } else {
    shell::RunMagazine(2, quiet);
  }
}

// LEFT,TOP,WIDTH,HEIGHT inside the picture, or false.
bool ReadCrop(const char* text) {
  int values[4];
  if (std::sscanf(text, "%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3]) != 4) {
    return false;
  }
  if (values[0] < 0 || values[1] < 0 || values[2] <= 0 || values[3] <= 0 ||
      values[0] + values[2] > kPictureWidth || values[1] + values[3] > kPictureHeight) {
    return false;
  }
  for (int i = 0; i < 4; ++i) request.crop[i] = values[i];
  request.cropped = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* keys = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--normal") == 0) {
      request.normal = true;
    } else if (std::strcmp(argv[i], "--png") == 0) {
      request.png = true;
    } else if (std::strcmp(argv[i], "--crop") == 0 && i + 1 < argc && ReadCrop(argv[i + 1])) {
      ++i;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "usage: screen_picture [--normal] [--png [--crop L,T,W,H]] KEYS\n");
      return 2;
    } else {
      keys = argv[i];
    }
  }
  if (request.cropped && !request.png) {
    std::fprintf(stderr, "screen_picture: --crop goes with --png\n");
    return 2;
  }
  headless::Start(Keys(keys));
  headless::SetWaitHook(AtKeyWait);
  // The picture is taken at the last key wait; a program that ends before it has drawn none.
  const headless::RunEnd end = headless::Run(RunProgram, nullptr);
  return end.exited && end.status != 0 ? end.status : 1;
}
