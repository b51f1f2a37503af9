// Artwork files (.art): a header, a legend, a picture layer and a colour layer, read into the
// cells of a full screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/screen_kinds.h"
#include "console/screen_model.h"

namespace qwc {

inline constexpr std::uint8_t kNormalColour = 0x07;  // light grey on black

struct Art {
  ArtKind kind = ArtKind::kFramed;
  bool clearNone = false;                    // "clear: none": the colours in force
  std::uint8_t clearColour = kNormalColour;  // the colours the screen is cleared in
  int end = 23;                              // the row the cursor is left in, column 1
  bool finalKeep = false;                    // "final: keep": the last colours stay selected
  std::array<console::Cell, console::kColumns * console::kRows> cells{};
  int pictureLine = 0;  // the file line of row 1 of the picture layer (0: made in memory)
  int coloursLine = 0;  // the file line of row 1 of the colour layer

  console::Cell& At(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)];
  }
  const console::Cell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)];
  }
  // A cell that the screen has to draw: anything but a blank in the clear colours.
  bool Drawn(int row, int column) const {
    const console::Cell& cell = At(row, column);
    return cell.glyph != ' ' || cell.colour != clearColour;
  }
};

// An art of the given kind, all blank in normal colours (for screens made in memory).
Art BlankArt(ArtKind kind, int end);

// Reads and checks an artwork file. `expected` is the kind the file must declare.
std::optional<Art> ParseArt(std::string_view text, ArtKind expected, const SourceRef& source,
                            Diagnostics& diagnostics);

}  // namespace qwc
