// The section menus: one loop driven by each menu's constant table of items, generated from the
// issue's catalogue (content/catalogue.h).
#pragma once

#include "content/catalogue.h"

namespace reader {

using content::ItemAction;
using content::MenuItem;

// How a menu was left: back to the one that opened it, or Q, after which the caller shows the
// closing screens and ends the program with nothing written between.
enum class MenuExit { Back, Quit };

// Writes the menu Screen and acts on keys until ESC or R (Back) or Q (Quit); I ends the program
// from here.
MenuExit SectionMenu(const content::Menu& menu);

// A section opened from Page One: its menu, or its one Article at once (no saving), after which
// it returns Back.
MenuExit OpenSection(const content::Section& section);

}  // namespace reader
