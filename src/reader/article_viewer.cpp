#include "reader/article_viewer.h"

#include "console/console.h"
#include "content/shell_texts.h"
#include "keys/keyboard.h"
#include "reader/article_export.h"

namespace reader {

namespace {

constexpr std::int16_t kNoResult = -100;  // a key that means nothing here: keep waiting

// What a key at the page prompt does.
enum class PageAction : std::uint8_t { kQuit, kSave, kFirst, kPrevious, kNext, kLast };

struct PageKey {
  bool extended;     // an extended key, by the code DecodeExtendedKey gave for it
  std::uint8_t key;  // the code, or the key byte with letters in upper case
  PageAction action;
};

// The prompt's keys. A letter is looked up in upper case; F1 (its help has come and gone),
// quiet mode's code and every other key mean nothing here.
constexpr PageKey kPageKeys[] = {
    {false, keys::kEscapeKey, PageAction::kQuit},
    {false, 'B', PageAction::kFirst},
    {false, 'U', PageAction::kPrevious},
    {false, 'D', PageAction::kNext},  // past the last page: the viewer ends
    {false, 'L', PageAction::kLast},
    {true, keys::kScanF2, PageAction::kSave},
    {true, keys::kScanHome, PageAction::kFirst},
    {true, keys::kScanPgUp, PageAction::kPrevious},
    {true, keys::kScanPgDn, PageAction::kNext},
    {true, keys::kScanEnd, PageAction::kLast},
};

std::int16_t ActionResult(PageAction action, std::int16_t current, std::int16_t count) {
  switch (action) {
    case PageAction::kQuit:
      return PAGE_QUIT;
    case PageAction::kSave:
      return PAGE_SAVE;
    case PageAction::kFirst:
      return 0;
    case PageAction::kPrevious:
      return current > 0 ? static_cast<std::int16_t>(current - 1) : 0;
    case PageAction::kNext:
      return static_cast<std::int16_t>(current + 1);
    case PageAction::kLast:
      return static_cast<std::int16_t>(count - 1);
  }
  return kNoResult;
}

std::int16_t KeyResult(bool extended, std::uint8_t key, std::int16_t current, std::int16_t count) {
  const auto folded = extended ? key : static_cast<std::uint8_t>(keys::UpperLetter(key));
  for (const PageKey& row : kPageKeys) {
    if (row.extended == extended && row.key == folded) {
      return ActionResult(row.action, current, count);
    }
  }
  return kNoResult;
}

}  // namespace

std::int16_t PagePrompt(std::int16_t current, std::int16_t count) {
  console::WriteText(content::kPagePrompt);
  for (;;) {
    const keys::LoopKey key = keys::NextLoopKey(keys::HelpKind::ReaderHelp);
    const std::int16_t result = KeyResult(key.extended, key.key, current, count);
    if (result != kNoResult) return result;
  }
}

void ArticleViewer(const content::Article& article, content::Screen clear, SaveMode mode) {
  if (clear != nullptr) console::WriteText(clear);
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
