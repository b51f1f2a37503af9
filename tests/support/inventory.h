// The issue's inventory, as its table of contents and the pages themselves count it: the units
// in their order, what each holds, and the size each is meant to have. The inventory test holds
// the compiled issue to it; the catalogue test walks every Article it lists through the menus.
#pragma once

#include <cstddef>
#include <vector>

namespace testing_support {

struct UnitInventory {
  const char* name;
  bool menu;
  char firstItem;               // the menu letter of its first Article with a stored count
  std::vector<int> pageCounts;  // Articles with a stored count, in menu order
  int pictures;                 // pages of the one uncounted Article (N, A)
  int others;
  std::size_t target;  // bytes
};

// The thirteen units in the order the issue holds them. F's first Article is item B (item A is
// the notices' unit FA); S's six are items A to F.
inline const std::vector<UnitInventory>& Inventory() {
  static const std::vector<UnitInventory> units = {
      {"shell", true, 'A', {}, 0, 3, 18254},
      {"E", true, 'A', {7, 4}, 0, 0, 13429},
      {"V", true, 'A', {28, 5, 25}, 0, 0, 57642},
      {"F", true, 'B', {20, 9, 9, 14}, 0, 0, 61001},
      {"FA", true, 'A', {}, 0, 5, 2220},
      {"S", true, 'A', {6, 15, 1, 1, 1, 1}, 0, 0, 24594},
      {"B", true, 'A', {}, 0, 10, 26648},
      {"H", true, 'A', {9, 6, 3}, 0, 0, 14966},
      {"R", true, 'A', {26, 7, 18, 1}, 0, 0, 57675},
      {"W", true, 'A', {3, 25, 3}, 0, 0, 38467},
      {"N", false, 'A', {}, 4, 0, 6442},
      {"A", false, 'A', {}, 5, 0, 9819},
      {"closing", false, 'A', {}, 0, 4, 3300},
  };
  return units;
}

}  // namespace testing_support
