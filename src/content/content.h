// The issue as constant data: Screens, page tables, Articles and the content units that hold them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace content {

// A constant NUL-terminated byte string of code page 437 text and escape sequences, written
// whole and unchanged to standard output.
using Screen = const char*;

// The page Screens of one Article, in order; entry 0 is the first page.
using PageTable = std::span<const Screen>;

struct Article {
  PageTable pages;
  std::int16_t count;  // equals pages.size(), at least 1
};

// The constant data of one module.
struct ContentUnit {
  std::string_view name;  // "shell", "closing", or the folder under issue/ in capitals: "E",
                          // "FA" (the sub-menu of F), ...
  Screen menu;            // the menu Screen, or nullptr when the unit has none
  std::span<const Article> articles;             // Articles with a stored page count
  std::span<const PageTable> uncountedArticles;  // N and A: the count is their section's constant
  std::span<const Screen> others;  // adverts, notices, opening or closing Screens, in key order
  std::span<const Screen> clears;  // one "ESC [2J" clear-screen text per counted Article
};

}  // namespace content
