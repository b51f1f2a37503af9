// The article viewer: pages of one Article with the page prompt under each.
#pragma once

#include <cstdint>

#include "content/content.h"

namespace reader {

// What PagePrompt returns besides a page index (0 to count; count is one past the last page).
inline constexpr std::int16_t PAGE_QUIT = -1;
inline constexpr std::int16_t PAGE_SAVE = -2;

enum class SaveMode {
  SAVE_EXPORT,  // F2 saves the article as a text file
  SAVE_NOTICE,  // F2 explains that this article cannot be saved
};

// Writes the prompt under the page on screen, then waits for a key that means something.
std::int16_t PagePrompt(std::int16_t current, std::int16_t count);

// Shows the Article from its first page until the reader leaves it or pages past its end,
// writing `clear` (its unit's clear-screen text, or nullptr for an Article that has none) first.
void ArticleViewer(const content::Article& article, content::Screen clear, SaveMode mode);

}  // namespace reader
