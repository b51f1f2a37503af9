// The F1 help pop-up: a black-on-cyan box over columns 17-65, rows 4-20, with the screen under it
// saved before and restored after, so no caller has to redraw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keys/keyboard.h"

namespace keys {

// The region the pop-up saves and restores (row 21 is saved but never drawn on).
inline constexpr int kHelpLeft = 17;
inline constexpr int kHelpTop = 4;
inline constexpr int kHelpRight = 65;
inline constexpr int kHelpBottom = 21;
inline constexpr std::size_t kHelpBufferSize =
    (kHelpRight - kHelpLeft + 1) * (kHelpBottom - kHelpTop + 1) * 2;

// Shows the help text of this kind, waits for one key (which does nothing else), and closes.
void ShowHelp(HelpKind kind);

}  // namespace keys
