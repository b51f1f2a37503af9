#include "reader/article_viewer.h"

#include "console/console.h"
#include "content/shell_texts.h"
#include "keys/keyboard.h"
#include "reader/article_export.h"

namespace reader {

namespace {

constexpr std::int16_t kNoResult = -100;  // a key that means nothing here: keep waiting

std::int16_t Previous(std::int16_t current) {
  return current > 0 ? current - 1 : 0;
}

// The result of an ordinary key, by the prompt's table.
std::int16_t LetterResult(std::uint8_t key, std::int16_t current, std::int16_t count) {
  switch (key) {
    case keys::kEscapeKey:
      return PAGE_QUIT;
    case 'B':
    case 'b':
      return 0;
    case 'D':
    case 'd':
      return static_cast<std::int16_t>(current + 1);  // past the last page: the viewer ends
    case 'L':
    case 'l':
      return static_cast<std::int16_t>(count - 1);
    case 'U':
    case 'u':
      return Previous(current);
    default:
      return kNoResult;
  }
}

// The result of an extended key, by the code DecodeExtendedKey gave for it.
std::int16_t ExtendedResult(std::uint8_t code, std::int16_t current, std::int16_t count) {
  switch (code) {
    case keys::kScanF2:
      return PAGE_SAVE;
    case keys::kScanPgUp:
      return Previous(current);
    case keys::kScanPgDn:
      return static_cast<std::int16_t>(current + 1);
    case keys::kScanHome:
      return 0;
    case keys::kScanEnd:
      return static_cast<std::int16_t>(count - 1);
    default:
      return kNoResult;  // F1 (its help has come and gone), quiet mode, any other key
  }
}

}  // namespace

std::int16_t PagePrompt(std::int16_t current, std::int16_t count) {
  console::WriteText(content::kPagePrompt);
  for (;;) {
    const std::uint8_t key = keys::FlushKeyboard();
    if (keys::HelpKey(key, keys::HelpKind::ReaderHelp)) continue;
    const std::int16_t result =
        key == 0
            ? ExtendedResult(keys::DecodeExtendedKey(keys::HelpKind::ReaderHelp), current, count)
            : LetterResult(key, current, count);
    if (result != kNoResult) return result;
  }
}

void ArticleViewer(const content::Article& article, SaveMode mode) {
  if (mode == SaveMode::SAVE_EXPORT) console::WriteText("\x1b[2J");
  std::int16_t index = 0;
  console::WriteScreen(article.pages[0]);
  for (;;) {
    index = PagePrompt(index, article.count);
    if (index == PAGE_QUIT || index == article.count) return;
    if (index == PAGE_SAVE) {
      if (mode == SaveMode::SAVE_EXPORT) {
        if (SaveDialog() != 0) return;
        for (std::int16_t page = 0; page < article.count; ++page) {
          PageWriter(article.pages[static_cast<std::size_t>(page)]);
        }
        CloseSaveFile();
      } else {
        NoSaveNotice();
      }
      index = 0;
    }
    console::WriteScreen(article.pages[static_cast<std::size_t>(index)]);
  }
}

}  // namespace reader
