// The entries of the ten sections, one per Page One key. Each returns to Page One unless the
// reader ends the program inside it.
#pragma once

namespace reader {

void EditorsCorner();     // E
void ViewsAndNews();      // V
void FillersAndTravel();  // F
void SomeReviews();       // S
void BbsSablecoveAds();   // B
void HumorAndFun();       // H
void Roundabout();        // R
void WritersBlock();      // W
void SablecoveNews();     // N: its one Article, no menu
void Announcements();     // A: its one Article, no menu

}  // namespace reader
