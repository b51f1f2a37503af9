// Asking the terminal for the room the screen needs. Most terminals open at 80x24, a row short:
// one that grows its window on request is asked for 80x25 (and never for less than it has), and
// given its old size back at exit.
#pragma once

#include <optional>
#include <string>

namespace terminal {

struct Size {
  int columns = 0;
  int rows = 0;
  bool operator==(const Size&) const = default;
};

// The size to ask for: 80x25 or more, for a terminal at most a row and a few columns short of it;
// nothing for one that is large enough, or so much smaller that it was made so on purpose.
std::optional<Size> SizeToAskFor(Size now);

// xterm's window operation "resize to this many rows and columns": CSI 8 ; rows ; columns t.
std::string ResizeRequest(Size size);

}  // namespace terminal
