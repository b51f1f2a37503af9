// The console model: the standard-output interpreter and the text-window operations.
#include "console/screen_model.h"

#include <algorithm>
#include <cstring>

#include "console/pc_colours.h"

namespace console {

namespace {

constexpr std::uint8_t kEscape = 0x1B;

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(high, value));
}

// Scrolls rows top..bottom of columns left..right up one row and blanks the new bottom row.
void ScrollUp(ScreenModel& model, int left, int top, int right, int bottom, std::uint8_t colour) {
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      CellAt(model, row, column) = CellAt(model, row + 1, column);
    }
  }
  for (int column = left; column <= right; ++column) {
    CellAt(model, bottom, column) = Cell{' ', colour};
  }
}

// Standard output moves down a row to column 1, scrolling the whole screen below row 25.
void NewLine(ScreenModel& model) {
  model.column = 1;
  if (model.row == kRows) {
    ScrollUp(model, 1, 1, kColumns, kRows, RenditionColour(model.rendition));
  } else {
    ++model.row;
  }
}

void SelectRendition(Rendition& rendition, int parameter) {
  if (parameter == 0) {
    rendition = Rendition{};
  } else if (parameter == 1) {
    rendition.bright = true;
  } else if (parameter == 5) {
    rendition.blink = true;
  } else if (parameter >= 30 && parameter <= 37) {
    rendition.foreground = static_cast<std::uint8_t>(AnsiToPc(parameter - 30));
  } else if (parameter >= 40 && parameter <= 47) {
    rendition.background = static_cast<std::uint8_t>(AnsiToPc(parameter - 40));
  }
  // Anything else (39 among them) is not part of the console's repertoire and changes nothing.
}

// The parameters of one control sequence; an empty parameter is -1 so each final can choose.
struct Parameters {
  static constexpr int kMax = 16;
  int values[kMax];
  int count = 0;
  bool plain = true;  // digits and semicolons only
};

int Number(const Parameters& parameters, int index, int fallback) {
  if (index >= parameters.count || parameters.values[index] < 0) return fallback;
  return parameters.values[index] == 0 ? fallback : parameters.values[index];
}

void ControlSequence(ScreenModel& model, const Parameters& p, std::uint8_t final) {
  if (!p.plain) return;  // private or intermediate forms are not ours: consume, ignore
  switch (final) {
    case 'H':  // CUP -- cursor position; missing or empty numbers count as 1
    case 'f':
      model.row = Clamp(Number(p, 0, 1), 1, kRows);
      model.column = Clamp(Number(p, 1, 1), 1, kColumns);
      break;
    case 'A':  // CUU -- cursor up, stopping at the edge
      model.row = Clamp(model.row - Number(p, 0, 1), 1, kRows);
      break;
    case 'B':  // CUD -- cursor down
      model.row = Clamp(model.row + Number(p, 0, 1), 1, kRows);
      break;
    case 'C':  // CUF -- cursor forward
      model.column = Clamp(model.column + Number(p, 0, 1), 1, kColumns);
      break;
    case 'D':  // CUB -- cursor back
      model.column = Clamp(model.column - Number(p, 0, 1), 1, kColumns);
      break;
    case 'J':  // ED -- only "erase the whole screen" exists here, and it homes the cursor
      if (p.count == 1 && p.values[0] == 2) {
        const std::uint8_t colour = RenditionColour(model.rendition);
        model.cells.fill(Cell{' ', colour});
        model.row = 1;
        model.column = 1;
      }
      break;
    case 's':  // SCP -- save the cursor position (one slot)
      model.savedRow = model.row;
      model.savedColumn = model.column;
      break;
    case 'u':  // RCP -- restore the saved position
      model.row = model.savedRow;
      model.column = model.savedColumn;
      break;
    case 'm':  // SGR -- select rendition, parameters left to right, empty counts as 0
      if (p.count == 0) {
        SelectRendition(model.rendition, 0);
      }
      for (int i = 0; i < p.count; ++i) {
        SelectRendition(model.rendition, p.values[i] < 0 ? 0 : p.values[i]);
      }
      break;
    default:
      break;
  }
}

// Reads a sequence that starts with ESC at `at`; returns where it ends.
std::size_t EscapeSequence(ScreenModel& model, std::string_view bytes, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= bytes.size()) return i;
  if (static_cast<std::uint8_t>(bytes[i]) != '[') {
    // Not a control sequence: ESC, any intermediate bytes and one final byte, consumed whole.
    while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) >= 0x20 &&
           static_cast<std::uint8_t>(bytes[i]) <= 0x2F) {
      ++i;
    }
    return i < bytes.size() ? i + 1 : i;
  }
  ++i;
  Parameters p;
  int current = -1;
  bool any = false;
  while (i < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte >= '0' && byte <= '9') {
      current = (current < 0 ? 0 : current);
      if (current < 100000) current = current * 10 + (byte - '0');
      any = true;
    } else if (byte == ';') {
      if (p.count < Parameters::kMax) p.values[p.count++] = current;
      current = -1;
      any = true;
    } else if (byte >= 0x30 && byte <= 0x3F) {
      p.plain = false;  // "?", "<", "=", ">" and ":" mark forms outside the subset
    } else if (byte >= 0x20 && byte <= 0x2F) {
      p.plain = false;  // intermediate bytes
    } else if (byte >= 0x40 && byte <= 0x7E) {
      if (any && p.count < Parameters::kMax) p.values[p.count++] = current;
      ControlSequence(model, p, byte);
      return i + 1;
    } else {
      return i;  // a byte that cannot be part of a sequence ends it unfinished
    }
    ++i;
  }
  return i;
}

}  // namespace

void ResetModel(ScreenModel& model) {
  model = ScreenModel{};
}

std::uint8_t RenditionColour(Rendition r) {
  const int foreground = r.foreground + (r.bright ? 8 : 0);
  return static_cast<std::uint8_t>(foreground | (r.background << 4) | (r.blink ? 0x80 : 0));
}

namespace {

// The bytes that end a run of glyphs: ESC, line feed and carriage return.
constexpr std::array<bool, 256> kEndsRun = [] {
  std::array<bool, 256> ends{};
  ends[kEscape] = ends['\n'] = ends['\r'] = true;
  return ends;
}();

// Whether any of the eight bytes at `bytes` ends a run, a word at a time: a byte equal to b
// leaves a zero byte in the word XOR b, and (x - 0x01...) & ~x & 0x80... is not zero exactly when
// x holds a zero byte.
bool EndsRunIn(const std::uint8_t* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  auto zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return (zero(word ^ (kOnes * kEscape)) | zero(word ^ (kOnes * '\n')) |
          zero(word ^ (kOnes * '\r'))) != 0;
}

// A run of glyphs from `at`, up to the next byte that ends it: one colour throughout, drawn a
// row at a time. The end of the run in the row is found first, then its cells are stored in a
// loop with nothing to stop it early, which the compiler can widen into vector stores; the model
// is written once a row. A glyph in column 80 moves on to the next row at once, as on the PC:
// there is no pending wrap. Returns where the run ends.
std::size_t DrawGlyphs(ScreenModel& model, std::string_view bytes, std::size_t at) {
  const std::uint8_t colour = RenditionColour(model.rendition);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  for (;;) {
    Cell* cell = &CellAt(model, model.row, model.column);
    const std::size_t room = static_cast<std::size_t>(kColumns + 1 - model.column);
    const std::size_t rowEnd = std::min(size, at + room);
    std::size_t end = at;
    while (end + 8 <= rowEnd && !EndsRunIn(data + end)) end += 8;
    while (end < rowEnd && !kEndsRun[data[end]]) ++end;
    for (std::size_t i = at; i < end; ++i) cell[i - at] = Cell{data[i], colour};
    model.column += static_cast<int>(end - at);
    at = end;
    if (model.column <= kColumns) return at;  // the run ended inside the row
    NewLine(model);
    if (at == size || kEndsRun[data[at]]) return at;
  }
}

}  // namespace

void Interpret(ScreenModel& model, std::string_view bytes, SequenceHook hook) {
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte == kEscape) {
      at = EscapeSequence(model, bytes, at);
      if (hook.after != nullptr) hook.after(hook.context, model, at);
    } else if (byte == '\n') {
      NewLine(model);
      ++at;
    } else if (byte == '\r') {
      model.column = 1;
      ++at;
    } else {
      at = DrawGlyphs(model, bytes, at);
    }
  }
}

bool SetWindowModel(ScreenModel& model, int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kColumns || top < 1 || top > bottom || bottom > kRows) {
    return false;
  }
  model.window = TextWindow{left, top, right, bottom};
  model.row = top;
  model.column = left;
  return true;
}

void ClearWindowModel(ScreenModel& model) {
  const TextWindow& w = model.window;
  for (int row = w.top; row <= w.bottom; ++row) {
    for (int column = w.left; column <= w.right; ++column) {
      CellAt(model, row, column) = Cell{' ', model.textColour};
    }
  }
  model.row = w.top;
  model.column = w.left;
}

int WindowWriteModel(ScreenModel& model, std::string_view text) {
  const TextWindow& w = model.window;
  int bells = 0;
  // Standard output may have left the shared cursor outside the window: bring it inside.
  model.row = Clamp(model.row, w.top, w.bottom);
  model.column = Clamp(model.column, w.left, w.right);
  auto down = [&] {
    if (model.row == w.bottom) {
      ScrollUp(model, w.left, w.top, w.right, w.bottom, model.textColour);
    } else {
      ++model.row;
    }
  };
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 0x07:  // bell
        ++bells;
        break;
      case 0x08:  // backspace: one column left, never past the left edge
        if (model.column > w.left) --model.column;
        break;
      case 0x0A:  // line feed: down a row, same column
        down();
        break;
      case 0x0D:  // carriage return: to the left edge
        model.column = w.left;
        break;
      default:
        CellAt(model, model.row, model.column) = Cell{byte, model.textColour};
        if (model.column == w.right) {
          model.column = w.left;
          down();
        } else {
          ++model.column;
        }
        break;
    }
  }
  return bells;
}

namespace {
bool RegionOnScreen(int left, int top, int right, int bottom) {
  return left >= 1 && left <= right && right <= kColumns && top >= 1 && top <= bottom &&
         bottom <= kRows;
}
}  // namespace

int SaveRegionModel(const ScreenModel& model, int left, int top, int right, int bottom,
                    std::uint8_t* buffer) {
  if (!RegionOnScreen(left, top, right, bottom) || buffer == nullptr) return 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const Cell& cell = CellAt(model, row, column);
      *buffer++ = cell.glyph;
      *buffer++ = cell.colour;
    }
  }
  return 1;
}

int RestoreRegionModel(ScreenModel& model, int left, int top, int right, int bottom,
                       const std::uint8_t* buffer) {
  if (!RegionOnScreen(left, top, right, bottom) || buffer == nullptr) return 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      Cell& cell = CellAt(model, row, column);
      cell.glyph = *buffer++;
      cell.colour = *buffer++;
    }
  }
  return 1;
}

}  // namespace console
