#include "reader/section_menu.h"

#include "console/console.h"
#include "keys/keyboard.h"
#include "reader/article_viewer.h"

namespace reader {

namespace {

const MenuItem* FindItem(std::span<const MenuItem> items, char letter) {
  for (const MenuItem& item : items) {
    if (item.letter == letter) return &item;
  }
  return nullptr;
}

MenuExit RunItem(const MenuItem& item) {
  switch (item.action) {
    case ItemAction::OpenArticle:
      ArticleViewer(*item.article, item.clear, SaveMode::SAVE_EXPORT);
      break;
    case ItemAction::ShowScreen:
      console::WriteScreen(item.screen);
      // An extended key closes it with its 0 byte; the scan code left waiting is dropped by
      // NextLoopKey's flush.
      console::ReadKey();  // no flush: a key typed ahead closes it at once
      break;
    case ItemAction::RunSubMenu:
      // The only action that can yield Quit.
      return SectionMenu(*item.subMenu);
  }
  return MenuExit::Back;
}

}  // namespace

MenuExit SectionMenu(const content::Menu& menu) {
  console::WriteScreen(menu.screen);
  for (;;) {
    const keys::LoopKey key = keys::NextLoopKey(keys::HelpKind::ReaderHelp);
    if (key.extended) continue;  // F1 helps; nothing else acts here
    const char letter = keys::UpperLetter(key.key);
    if (key.key == keys::kEscapeKey || letter == 'R') return MenuExit::Back;
    if (letter == 'I') console::ExitProgram(0);
    if (letter == 'Q') return MenuExit::Quit;
    const MenuItem* item = FindItem(menu.items, letter);
    if (item == nullptr) continue;  // not on this menu: nothing happens
    if (RunItem(*item) == MenuExit::Quit) return MenuExit::Quit;
    console::WriteScreen(menu.screen);
  }
}

MenuExit OpenSection(const content::Section& section) {
  if (section.menu != nullptr) return SectionMenu(*section.menu);
  // Without a menu, the section must have an article: it is dereferenced unchecked.
  ArticleViewer(*section.article, nullptr, SaveMode::SAVE_NOTICE);
  return MenuExit::Back;
}

}  // namespace reader
