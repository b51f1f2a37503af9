// What the reader asks a terminal that is a little too small for, and how.
#include "terminal/size_request.h"

#include <gtest/gtest.h>

namespace {

using terminal::Size;

TEST(SizeRequest, ARowOrAFewColumnsShortAsksFor80x25AndNeverLess) {
  struct Case {
    Size now;
    std::optional<Size> asked;
  } const cases[] = {
      {{80, 24}, Size{80, 25}},    // the default of most terminals
      {{72, 25}, Size{80, 25}},    // eight columns short
      {{75, 24}, Size{80, 25}},    // both
      {{100, 24}, Size{100, 25}},  // wide enough: keeps its width
      {{79, 40}, Size{80, 40}},    // tall enough: keeps its height
      {{80, 25}, std::nullopt},    // enough
      {{132, 50}, std::nullopt},
      {{80, 23}, std::nullopt},  // two rows short: made small on purpose, not asked
      {{71, 25}, std::nullopt},  // nine columns short
      {{60, 20}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal::SizeToAskFor(c.now), c.asked) << c.now.columns << "x" << c.now.rows;
  }
}

TEST(SizeRequest, TheRequestIsXtermsWindowOperationInRowsThenColumns) {
  EXPECT_EQ(terminal::ResizeRequest(Size{80, 25}), "\x1b[8;25;80t");
  EXPECT_EQ(terminal::ResizeRequest(Size{100, 24}), "\x1b[8;24;100t");
}

}  // namespace
