// What the end-to-end tests share: keys as a reader presses them (the PC bytes the headless
// console is given, and the tmux key that makes the terminal send them), and how a pane's cell is
// held to the console model's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/screen_model.h"
#include "e2e/tmux_driver.h"
#include "support/scenario.h"
#include "support/screens.h"

namespace e2e {

struct Key {
  std::string bytes;
  std::string tmux;
  bool literal;  // sent as the characters themselves (send-keys -l)
};

inline Key Letter(char c) {
  return Key{std::string(1, c), std::string(1, c), true};
}
inline const Key kEscape{"\x1b", "Escape", false};
inline const Key kF1{testing_support::kF1, "F1", false};
inline const Key kF2{testing_support::kF2, "F2", false};
inline const Key kPgDn{testing_support::kPgDn, "NPage", false};
inline const Key kPgUp{testing_support::kPgUp, "PPage", false};
inline const Key kHome{testing_support::kHome, "Home", false};
inline const Key kEnd{testing_support::kEnd, "End", false};
inline const Key kEnter{"\r", "Enter", false};
// Alt with a page key: the PC gives each an extended key of its own, which nothing acts on.
inline const Key kAltPgDn{std::string("\0\xa1", 2), "M-NPage", false};
inline const Key kAltPgUp{std::string("\0\x99", 2), "M-PPage", false};
inline const Key kAltHome{std::string("\0\x97", 2), "M-Home", false};
inline const Key kAltEnd{std::string("\0\x9f", 2), "M-End", false};

inline std::vector<Key> Letters(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Letter(c));
  return keys;
}

// Blanks look alike whatever their byte: a space, NUL or the no-break space of 0xFF.
inline bool IsBlank(char32_t c) {
  return testing_support::IsBlankCharacter(c);
}

// The pane's cells from (top + 1, left + 1) on, as a viewer sees them.
inline testing_support::SeenAt PaneSeen(const Pane& pane, int top = 0, int left = 0) {
  return [&pane, top, left](int row, int column) {
    const PaneCell& cell = pane.At(row + top, column + left);
    return testing_support::SeenCell{cell.character, cell.foreground, cell.background, cell.blink};
  };
}

// Empty when the pane, from (top + 1, left + 1) on, shows the model and its cursor; otherwise
// both pictures and the cells that differ.
inline std::string ModelDifference(const Pane& pane, const console::ScreenModel& model, int top = 0,
                                   int left = 0) {
  const ::testing::AssertionResult shows = testing_support::ShowsGolden(
      testing_support::GoldenOf(testing_support::SeenInModel(model), model.row, model.column,
                                "the headless console (want) and the pane (got)"),
      PaneSeen(pane, top, left), pane.cursorRow - top, pane.cursorColumn - left);
  return shows ? std::string() : std::string(shows.message());
}

// A difference between a pane and what it should show, as a test result: empty is success, and a
// failure prints the pictures as they are, not as escaped bytes.
inline ::testing::AssertionResult NoDifference(const std::string& difference) {
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n" << difference;
}

}  // namespace e2e
