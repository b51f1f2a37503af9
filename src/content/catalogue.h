// The catalogue as the reader walks it: Page One's sections, each section's menu and
// what every item opens. The tables themselves are generated from issue/ (each section's
// index.txt and shell/index.txt) into the content units; every entry points straight at its
// Article, Screen or menu.
#pragma once

#include <span>

#include "content/content.h"

namespace content {

enum class ItemAction {
  OpenArticle,  // the viewer, with saving to a file
  ShowScreen,   // the Screen until a key is pressed
  RunSubMenu,   // a nested menu
};

struct Menu;

// One row of a menu: an upper-case item letter (the lower case acts alike) and its action.
struct MenuItem {
  char letter;
  ItemAction action;
  const Article* article;  // OpenArticle
  Screen clear;            // OpenArticle: its unit's clear-screen text, before the first page
  Screen screen;           // ShowScreen
  const Menu* subMenu;     // RunSubMenu
};

struct Menu {
  Screen screen;  // the menu Screen
  std::span<const MenuItem> items;
};

// One row of Page One: a section's key letter and either its menu or, for a section without
// one, its single Article (opened at once, and not saved).
struct Section {
  char letter;
  const Menu* menu;
  const Article* article;
};

// Page One's sections, in the order of their units.
std::span<const Section> PageOneSections();

}  // namespace content
