#include "reader/section_menu.h"

#include "console/console.h"
#include "keys/keyboard.h"
#include "reader/article_viewer.h"
#include "shell/closing.h"

namespace reader {

namespace {

const MenuItem* FindItem(std::span<const MenuItem> items, char letter) {
  for (const MenuItem& item : items) {
    if (item.letter == letter) return &item;
  }
  return nullptr;
}

void RunItem(const MenuItem& item) {
  switch (item.action) {
    case ItemAction::OpenArticle:
      ArticleViewer(item.unit->articles[static_cast<std::size_t>(item.index)],
                    SaveMode::SAVE_EXPORT);
      break;
    case ItemAction::ShowScreen:
      console::WriteScreen(item.unit->others[static_cast<std::size_t>(item.index)]);
      console::ReadKey();  // no flush: a key typed ahead closes it at once
      break;
    case ItemAction::RunSubMenu:
      SectionMenu(item.subMenu->unit->menu, item.subMenu->items);
      break;
  }
}

}  // namespace

void SectionMenu(content::Screen menuScreen, std::span<const MenuItem> items) {
  console::WriteScreen(menuScreen);
  for (;;) {
    const std::uint8_t key = keys::FlushKeyboard();
    if (key == 0) {
      keys::DecodeExtendedKey(keys::HelpKind::ReaderHelp);  // F1 helps; nothing else acts here
      continue;
    }
    if (keys::HelpKey(key, keys::HelpKind::ReaderHelp)) continue;
    const char letter = keys::UpperLetter(key);
    if (key == keys::kEscapeKey || letter == 'R') return;
    if (letter == 'I') console::ExitProgram(0);
    if (letter == 'Q') {
      shell::ClosingScreens();
      console::ExitProgram(0);
    }
    const MenuItem* item = FindItem(items, letter);
    if (item == nullptr) continue;  // not on this menu: nothing happens
    RunItem(*item);
    console::WriteScreen(menuScreen);
  }
}

}  // namespace reader
