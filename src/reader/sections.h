// The entries of the ten sections, one per Page One key. Each returns to Page One unless the
// reader ends the program inside it with I; after Q it returns Quit.
#pragma once

#include "reader/section_menu.h"

namespace reader {

MenuExit EditorsCorner();     // E
MenuExit ViewsAndNews();      // V
MenuExit FillersAndTravel();  // F
MenuExit SomeReviews();       // S
MenuExit BbsSablecoveAds();   // B
MenuExit HumorAndFun();       // H
MenuExit Roundabout();        // R
MenuExit WritersBlock();      // W
MenuExit SablecoveNews();     // N: its one Article, no menu
MenuExit Announcements();     // A: its one Article, no menu

}  // namespace reader
