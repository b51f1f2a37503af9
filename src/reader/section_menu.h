// The section menus: one loop driven by each menu's constant table of items.
#pragma once

#include <span>

#include "content/content.h"

namespace reader {

enum class ItemAction {
  OpenArticle,  // the viewer, with saving to a file
  ShowScreen,   // the Screen until a key is pressed
  RunSubMenu,   // a nested menu
};

struct SubMenu;

// One row of a menu: an upper-case item letter (the lower case acts alike) and its action.
struct MenuItem {
  char letter;
  ItemAction action;
  const content::ContentUnit* unit;  // where the Article or Screen is kept
  int index;                         // which of the unit's Articles or other Screens
  const SubMenu* subMenu;            // for RunSubMenu
};

struct SubMenu {
  const content::ContentUnit* unit;  // its menu Screen
  std::span<const MenuItem> items;
};

// How a menu was left: back to the one that opened it, or Q, after which the caller shows the
// closing screens and ends the program with nothing written between.
enum class MenuExit { Back, Quit };

// Writes the menu Screen and acts on keys until ESC or R (Back) or Q (Quit); I ends the program
// from here.
MenuExit SectionMenu(content::Screen menuScreen, std::span<const MenuItem> items);

}  // namespace reader
