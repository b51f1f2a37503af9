// Saving an article as a plain-text file, and the notice where that is not allowed.
#pragma once

#include <cstdint>

#include "content/content.h"

namespace reader {

// The longest file name the dialog takes; a further character is ignored.
inline constexpr int kMaxFileName = 59;

// Asks for a file name, opens the save file and writes its header: 0 when it is open, 1 when the
// reader pressed ESC or the file cannot be opened (nothing is open then).
std::int16_t SaveDialog();

// Appends one page to the save file as plain text: escape sequences dropped, lines broken.
void PageWriter(content::Screen page);

// Closes the save file. When a write or the close failed, says so and waits for a key.
void CloseSaveFile();

// Explains that this article cannot be saved, and waits for a key.
void NoSaveNotice();

}  // namespace reader
