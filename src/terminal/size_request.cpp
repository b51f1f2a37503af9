// The size to ask the terminal for, and the request.
#include "terminal/size_request.h"

#include <algorithm>

#include "console/screen_model.h"

namespace terminal {

namespace {

// How far short of 80x25 a terminal may be and still be asked: a row (the common 80x24) and a
// few columns.
constexpr int kRowsShort = 1;
constexpr int kColumnsShort = 8;

}  // namespace

std::optional<Size> SizeToAskFor(Size now) {
  const int rows = console::kRows, columns = console::kColumns;
  if (now.columns >= columns && now.rows >= rows) return std::nullopt;
  if (now.columns < columns - kColumnsShort || now.rows < rows - kRowsShort) return std::nullopt;
  return Size{std::max(now.columns, columns), std::max(now.rows, rows)};
}

std::string ResizeRequest(Size size) {
  return "\x1b[8;" + std::to_string(size.rows) + ";" + std::to_string(size.columns) + "t";
}

}  // namespace terminal
