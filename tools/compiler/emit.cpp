#include "compiler/emit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "compiler/encoding.h"
#include "console/cp437.h"

namespace qwc {

namespace {

using console::kColumns;
using console::kRows;
using console::Rendition;

// The emitter's idea of the console while it writes: cursor and rendition.
struct Pen {
  std::string out;
  int row = 1;
  int column = 1;
  Rendition sgr;

  void Colour(std::uint8_t colour) {
    const Rendition want = RenditionOf(colour);
    out += SgrTransition(sgr, want);
    sgr = want;
  }
  void Glyph(std::uint8_t glyph) {
    out += static_cast<char>(glyph);
    if (column == kColumns) {
      column = 1;
      ++row;  // never from row 25: nothing is drawn at row 25, column 80
    } else {
      ++column;
    }
  }
  void Move(std::string move, int toRow, int toColumn) {
    out += move;
    row = toRow;
    column = toColumn;
  }
};

// The opening: "ESC [2J" alone for clear: none, else the clear, the clear colours and the clear
// again, so the screen is cleared in its own colours whatever was in force.
void Open(Pen& pen, const Art& art) {
  pen.out = kClearScreen;
  if (!art.clearNone) {
    pen.sgr = RenditionOf(art.clearColour);
    pen.out += SgrFull(pen.sgr);
    pen.out += kClearScreen;
  }
}

// Whether the Screen ends by selecting normal colours: unless its last colours are kept, or it
// writes no rendition at all.
bool EndsInNormalColours(const Art& art) {
  return !art.finalKeep && !(art.clearNone && RulesOf(art.kind).noRenditionWhenNone);
}

}  // namespace

namespace {

// One row's drawn cells, from its first to its last, blank stretches between skipped with a
// cursor move where that is shorter than writing them.
void DrawRow(Pen& pen, const Art& art, int row, bool relative) {
  int first = 0;
  int last = 0;
  for (int column = 1; column <= kColumns; ++column) {
    if (!art.Drawn(row, column)) continue;
    if (first == 0) first = column;
    last = column;
  }
  if (first == 0) return;
  if (relative) {
    pen.Move(CheapestMove(pen.row, pen.column, row, first, true, true), row, first);
  } else if (pen.row != row || pen.column != first) {
    pen.Move(CursorTo(row, first), row, first);
  }
  const Rendition clear = RenditionOf(art.clearColour);
  int column = first;
  while (column <= last) {
    if (art.Drawn(row, column)) {
      const console::Cell& cell = art.At(row, column);
      pen.Colour(cell.colour);
      pen.Glyph(cell.glyph);
      ++column;
      continue;
    }
    int next = column;
    while (!art.Drawn(row, next)) ++next;  // `last` is drawn: this stops
    const int gap = next - column;
    const Rendition after = RenditionOf(art.At(row, next).colour);
    const std::size_t skip = CursorBy('C', gap).size() + SgrTransition(pen.sgr, after).size();
    const std::size_t write = SgrTransition(pen.sgr, clear).size() + static_cast<std::size_t>(gap) +
                              SgrTransition(clear, after).size();
    if (skip < write) {
      pen.Move(CursorBy('C', gap), row, next);
    } else {
      pen.Colour(art.clearColour);
      for (int i = 0; i < gap; ++i) pen.Glyph(' ');
    }
    column = next;
  }
}

}  // namespace

std::string EmitArt(const Art& art) {
  Pen pen;
  Open(pen, art);
  const ArtRules& rules = RulesOf(art.kind);
  for (int row = 1; row <= kRows; ++row) DrawRow(pen, art, row, rules.relativeMoves);
  switch (rules.endMove) {
    case EndMove::kFramedEnd:  // spelt out in full, row and column, as every framed screen ends
      pen.out += "\x1b[" + std::to_string(art.end) + ";1H";
      break;
    case EndMove::kCheapest:
      pen.out += CheapestMove(pen.row, pen.column, art.end, 1, true, true);
      break;
    case EndMove::kWhereNeeded:
      if (pen.row != art.end || pen.column != 1) pen.out += CursorTo(art.end, 1);
      break;
    case EndMove::kOwn:
      return pen.out;
  }
  if (EndsInNormalColours(art)) pen.out += kNormalColours;
  return pen.out;
}

namespace {

// The arms of the line-drawing glyphs 0xB3-0xDA: bit 0 up, 1 right, 2 down, 3 left.
constexpr int kUp = 1, kRight = 2, kDown = 4, kLeft = 8;
constexpr std::uint8_t kArms[0xDA - 0xB3 + 1] = {
    kUp | kDown,                   // B3 │
    kUp | kDown | kLeft,           // B4 ┤
    kUp | kDown | kLeft,           // B5 ╡
    kUp | kDown | kLeft,           // B6 ╢
    kDown | kLeft,                 // B7 ╖
    kDown | kLeft,                 // B8 ╕
    kUp | kDown | kLeft,           // B9 ╣
    kUp | kDown,                   // BA ║
    kDown | kLeft,                 // BB ╗
    kUp | kLeft,                   // BC ╝
    kUp | kLeft,                   // BD ╜
    kUp | kLeft,                   // BE ╛
    kDown | kLeft,                 // BF ┐
    kUp | kRight,                  // C0 └
    kUp | kRight | kLeft,          // C1 ┴
    kRight | kDown | kLeft,        // C2 ┬
    kUp | kRight | kDown,          // C3 ├
    kRight | kLeft,                // C4 ─
    kUp | kRight | kDown | kLeft,  // C5 ┼
    kUp | kRight | kDown,          // C6 ╞
    kUp | kRight | kDown,          // C7 ╟
    kUp | kRight,                  // C8 ╚
    kRight | kDown,                // C9 ╔
    kUp | kRight | kLeft,          // CA ╩
    kRight | kDown | kLeft,        // CB ╦
    kUp | kRight | kDown,          // CC ╠
    kRight | kLeft,                // CD ═
    kUp | kRight | kDown | kLeft,  // CE ╬
    kUp | kRight | kLeft,          // CF ╧
    kUp | kRight | kLeft,          // D0 ╨
    kRight | kDown | kLeft,        // D1 ╤
    kRight | kDown | kLeft,        // D2 ╥
    kUp | kRight,                  // D3 ╙
    kUp | kRight,                  // D4 ╘
    kRight | kDown,                // D5 ╒
    kRight | kDown,                // D6 ╓
    kUp | kRight | kDown | kLeft,  // D7 ╫
    kUp | kRight | kDown | kLeft,  // D8 ╪
    kUp | kLeft,                   // D9 ┘
    kRight | kDown,                // DA ┌
};

int Arms(std::uint8_t glyph) {
  return glyph >= 0xB3 && glyph <= 0xDA ? kArms[glyph - 0xB3] : -1;
}

constexpr int kDirRow[4] = {-1, 0, 1, 0};  // up, right, down, left: the arm bits in order
constexpr int kDirColumn[4] = {0, 1, 0, -1};

class StrokeFinder {
 public:
  explicit StrokeFinder(const Art& art) : art_(art) {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) state_[Index(r, c)] = art.Drawn(r, c) ? kFree : kNone;
    }
  }

  std::vector<std::pair<int, int>> Run() {
    // The frame: the line-drawing figure of the first drawn cell, walked from there.
    int r0 = 0;
    int c0 = 0;
    for (int r = 1; r <= kRows && r0 == 0; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        if (state_[Index(r, c)] == kFree) {
          r0 = r, c0 = c;
          break;
        }
      }
    }
    if (r0 == 0) return order_;
    if (Arms(art_.At(r0, c0).glyph) >= 0) {
      std::vector<int> frame = Component(r0, c0, /*strict=*/true);
      DrawGroup(frame, /*strict=*/true);
    }
    // The letters: groups of touching cells, in lines of letters, each line left to right.
    struct Group {
      std::vector<int> cells;
      int top, bottom, left;
    };
    std::vector<Group> groups;
    for (int i = 0; i < kColumns * kRows; ++i) {
      if (state_[i] != kFree || grouped_[i]) continue;
      Group g{Touching(i), kRows, 1, kColumns};
      for (int cell : g.cells) {
        g.top = std::min(g.top, cell / kColumns + 1);
        g.bottom = std::max(g.bottom, cell / kColumns + 1);
        g.left = std::min(g.left, cell % kColumns + 1);
      }
      groups.push_back(std::move(g));
    }
    // Bands: groups whose rows overlap form one line of letters.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      return a.top < b.top || (a.top == b.top && a.left < b.left);
    });
    std::vector<std::vector<Group>> bands;
    int bandBottom = 0;
    for (Group& g : groups) {
      if (bands.empty() || g.top > bandBottom) {
        bands.emplace_back();
        bandBottom = g.bottom;
      } else {
        bandBottom = std::max(bandBottom, g.bottom);
      }
      bands.back().push_back(std::move(g));
    }
    for (auto& band : bands) {
      std::stable_sort(band.begin(), band.end(),
                       [](const Group& a, const Group& b) { return a.left < b.left; });
      for (const Group& g : band) DrawGroup(g.cells, /*strict=*/false);
    }
    return order_;
  }

 private:
  enum State : std::uint8_t { kNone, kFree, kDone };
  static int Index(int r, int c) { return (r - 1) * kColumns + (c - 1); }

  // Whether the stroke may go from cell a one step in direction d: line-drawing glyphs join
  // where their arms meet; any other drawn glyph joins what it touches (not in strict mode).
  bool Joined(int a, int d, bool strict) const {
    const int r = a / kColumns + 1 + kDirRow[d];
    const int c = a % kColumns + 1 + kDirColumn[d];
    if (r < 1 || r > kRows || c < 1 || c > kColumns || state_[Index(r, c)] == kNone) return false;
    const int armsA = Arms(art_.cells[static_cast<std::size_t>(a)].glyph);
    const int armsB = Arms(art_.At(r, c).glyph);
    if (armsA >= 0 && armsB >= 0) {
      return (armsA & (1 << d)) != 0 && (armsB & (1 << ((d + 2) % 4))) != 0;
    }
    return !strict;
  }
  int Step(int a, int d) const { return a + kDirRow[d] * kColumns + kDirColumn[d]; }

  std::vector<int> Component(int r, int c, bool strict) {
    std::vector<int> cells{Index(r, c)};
    std::vector<bool> seen(kColumns * kRows, false);
    seen[static_cast<std::size_t>(Index(r, c))] = true;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (int d = 0; d < 4; ++d) {
        if (!Joined(cells[i], d, strict)) continue;
        const int n = Step(cells[i], d);
        if (state_[n] != kFree || seen[static_cast<std::size_t>(n)]) continue;
        seen[static_cast<std::size_t>(n)] = true;
        cells.push_back(n);
      }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
  }

  // The free cells touching cell i, diagonals included.
  std::vector<int> Touching(int i) {
    std::vector<int> cells{i};
    grouped_[i] = true;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const int r = cells[k] / kColumns + 1;
      const int c = cells[k] % kColumns + 1;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr;
          const int cc = c + dc;
          if (rr < 1 || rr > kRows || cc < 1 || cc > kColumns) continue;
          const int n = Index(rr, cc);
          if (state_[n] != kFree || grouped_[n]) continue;
          grouped_[n] = true;
          cells.push_back(n);
        }
      }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
  }

  // Draws every cell of a group stroke by stroke: a stroke starts where the drawing can go on
  // from a drawn cell (else at the group's first free cell in reading order) and follows joined
  // cells, straight on where it can, else turning right, else left.
  void DrawGroup(const std::vector<int>& cells, bool strict) {
    std::vector<bool> member(kColumns * kRows, false);
    for (int cell : cells) member[static_cast<std::size_t>(cell)] = true;
    for (;;) {
      int start = -1;
      int direction = -1;
      for (int cell : cells) {
        if (state_[cell] != kFree) continue;
        for (int d = 0; d < 4 && start < 0; ++d) {
          const int back = (d + 2) % 4;  // from a drawn neighbour in direction d, moving back
          if (Joined(cell, d, strict) && state_[Step(cell, d)] == kDone)
            start = cell, direction = back;
        }
        if (start >= 0) break;
      }
      if (start < 0) {
        for (int cell : cells) {
          if (state_[cell] == kFree) {
            start = cell;
            break;
          }
        }
      }
      if (start < 0) return;
      int at = start;
      for (;;) {
        state_[at] = kDone;
        order_.emplace_back(at / kColumns + 1, at % kColumns + 1);
        int next = -1;
        const int preference[4][4] = {{1, 2, 3, 0}, {0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}};
        // No direction yet: right, down, left, up. Else straight on, right turn, left turn.
        int tries[4];
        if (direction < 0) {
          for (int k = 0; k < 4; ++k) tries[k] = preference[0][k];
        } else {
          tries[0] = direction, tries[1] = (direction + 1) % 4, tries[2] = (direction + 3) % 4;
          tries[3] = (direction + 2) % 4;
        }
        for (int d : tries) {
          if (!Joined(at, d, strict)) continue;
          const int n = Step(at, d);
          if (state_[n] == kFree && member[static_cast<std::size_t>(n)]) {
            next = n, direction = d;
            break;
          }
        }
        if (next < 0) break;
        at = next;
      }
    }
  }

  const Art& art_;
  std::array<State, kColumns * kRows> state_{};
  std::array<bool, kColumns * kRows> grouped_{};
  std::vector<std::pair<int, int>> order_;
};

}  // namespace

std::vector<std::pair<int, int>> IntroStrokeOrder(const Art& art) {
  return StrokeFinder(art).Run();
}

std::string EmitIntro(const Art& art) {
  Pen pen;
  pen.out = std::string(kClearScreen) + std::string(kClearScreen);
  std::uint32_t state = 0x2F6B1C35u;  // a fixed seed: the same picture gives the same bytes
  const auto draw = [&](std::uint32_t range) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % range;
  };
  for (const auto& [row, column] : IntroStrokeOrder(art)) {
    // Every glyph is placed on its own, by the shortest move there is; where the cursor already
    // stands, by its absolute position.
    std::string move = CheapestMove(pen.row, pen.column, row, column, true, true);
    if (move.empty()) move = CursorTo(row, column);
    if (move == "\x1b[H") move = "\x1b[;1H";  // row 1 is always written ESC [;<col>H
    pen.Move(move, row, column);
    const console::Cell& cell = art.At(row, column);
    pen.Colour(cell.colour);
    pen.Glyph(cell.glyph);
    // Mostly three saves, sometimes one, two or four: only the time they take to draw matters.
    const std::uint32_t pick = draw(20);
    const int saves = pick < 14 ? 3 : pick < 16 ? 2 : pick < 18 ? 4 : 1;
    for (int i = 0; i < saves; ++i) pen.out += kSaveCursor;
    if (draw(13) == 0 && pen.row < kRows) {
      pen.out += kSaveCursor;
      pen.out += '\n';
      pen.out += kRestoreCursor;
    }
  }
  pen.out += CursorTo(19, 1);
  pen.out += kNormalColours;
  pen.out += "\n\n\n\n\n";
  return pen.out;
}

namespace {

std::string CellText(const console::Cell& cell) {
  std::string glyph;
  console::AppendUtf8(glyph, console::kCp437ToUnicode[cell.glyph]);
  char colour[8];
  std::snprintf(colour, sizeof colour, "0x%02X", cell.colour);
  return "'" + glyph + "' in colour " + colour;
}

bool CompareDrawing(const Art& art, std::string_view bytes, const console::ScreenModel& start,
                    const std::string& from, const SourceRef& source, Diagnostics& d) {
  console::ScreenModel model = start;
  console::Interpret(model, bytes);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const console::Cell got = console::CellAt(model, row, column);
      const console::Cell want = art.At(row, column);
      if (got != want) {
        d.Error(source, "drawing the emitted Screen " + from + " gives " + CellText(got) +
                            " at row " + std::to_string(row) + ", column " +
                            std::to_string(column) + " where the artwork has " + CellText(want));
        return false;
      }
    }
  }
  const int endRow = art.end;
  if (model.row != endRow || model.column != 1) {
    d.Error(source, "the emitted Screen leaves the cursor at row " + std::to_string(model.row) +
                        ", column " + std::to_string(model.column) + ", not row " +
                        std::to_string(endRow) + ", column 1");
    return false;
  }
  if (EndsInNormalColours(art) && model.rendition != console::Rendition{}) {
    d.Error(source, "the emitted Screen does not end in normal colours");
    return false;
  }
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool CheckArtScreen(const Art& art, std::string_view bytes, const SourceRef& source,
                    Diagnostics& d) {
  if (auto problem = CheckEncoding(bytes)) {
    d.Error(source, "the emitted Screen holds " + problem->message + " at byte " +
                        std::to_string(problem->offset));
    return false;
  }
  const ArtRules& rules = RulesOf(art.kind);
  // The beginning.
  std::string opening(kClearScreen);
  if (!rules.opensWithRendition) {
    opening += kClearScreen;
  } else if (!art.clearNone) {
    opening += SgrFull(RenditionOf(art.clearColour));
    opening += kClearScreen;
  }
  if (!StartsWith(bytes, opening) ||
      (art.clearNone && rules.opensWithRendition && StartsWith(bytes.substr(4), kClearScreen))) {
    d.Error(source, "the emitted Screen does not begin the way a " +
                        std::string(ArtKindName(art.kind)) + " screen begins");
    return false;
  }
  // The end.
  const std::string_view closing = EndsInNormalColours(art) ? rules.closing : "";
  if (!EndsWith(bytes, closing)) {
    d.Error(source, "the emitted Screen does not end the way a " +
                        std::string(ArtKindName(art.kind)) + " screen ends");
    return false;
  }
  if (art.clearNone && rules.noRenditionWhenNone && bytes.find('m') != std::string_view::npos) {
    // Glyph 'm' is possible in the picture: look for a rendition sequence itself.
    for (std::size_t i = bytes.find('\x1b'); i != std::string_view::npos;
         i = bytes.find('\x1b', i + 1)) {
      std::size_t j = i + 2;
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
      if (j < bytes.size() && bytes[j] == 'm') {
        d.Error(source, "an advertisement with clear: none holds a rendition sequence");
        return false;
      }
    }
  }
  // The drawing, from normal colours...
  console::ScreenModel normal;
  console::ResetModel(normal);
  if (!CompareDrawing(art, bytes, normal, "from normal colours", source, d)) return false;
  // ... and, for a screen that clears in colours of its own, from any state at all.
  if (!art.clearNone && rules.opensWithRendition) {
    console::ScreenModel dirty;
    console::ResetModel(dirty);
    for (std::size_t i = 0; i < dirty.cells.size(); ++i) {
      dirty.cells[i] = console::Cell{static_cast<std::uint8_t>('A' + i % 26),
                                     static_cast<std::uint8_t>(0x80 | (i % 0x7F))};
    }
    dirty.rendition = console::Rendition{5, 4, true, true};
    dirty.row = 11;
    dirty.column = 47;
    if (!CompareDrawing(art, bytes, dirty, "from bright blinking colours", source, d)) return false;
  }
  return true;
}

std::optional<std::string> CompileArt(const Art& art, const SourceRef& source, Diagnostics& d) {
  std::string bytes = RulesOf(art.kind).strokeByStroke ? EmitIntro(art) : EmitArt(art);
  if (!CheckArtScreen(art, bytes, source, d)) return std::nullopt;
  return bytes;
}

}  // namespace qwc
