// The catalogue: every section's menu items and what each opens. Adding an item to a
// menu is adding a row to its table.
#include "console/console.h"
#include "content/units.h"
#include "reader/article_viewer.h"
#include "reader/section_menu.h"
#include "reader/sections.h"

namespace reader {

namespace {

using content::ContentUnit;
constexpr ItemAction kArticle = ItemAction::OpenArticle;
constexpr ItemAction kScreen = ItemAction::ShowScreen;

// Section F's item A: recipes, a sub-menu whose five items all show the same notice.
constexpr MenuItem kRecipeItems[] = {
    {'A', kScreen, &content::kUnitFA, 0, nullptr}, {'B', kScreen, &content::kUnitFA, 1, nullptr},
    {'C', kScreen, &content::kUnitFA, 2, nullptr}, {'D', kScreen, &content::kUnitFA, 3, nullptr},
    {'E', kScreen, &content::kUnitFA, 4, nullptr},
};
constexpr SubMenu kRecipes{&content::kUnitFA, kRecipeItems};

constexpr MenuItem kEditorsCornerItems[] = {
    {'A', kArticle, &content::kUnitE, 0, nullptr},  // opinion column
    {'B', kArticle, &content::kUnitE, 1, nullptr},  // editorial
};

constexpr MenuItem kViewsAndNewsItems[] = {
    {'A', kArticle, &content::kUnitV, 0, nullptr},  // requesting public records
    {'B', kArticle, &content::kUnitV, 1, nullptr},  // a message thread on new hardware
    {'C', kArticle, &content::kUnitV, 2, nullptr},  // new mailing lists
};

constexpr MenuItem kFillersAndTravelItems[] = {
    {'A', ItemAction::RunSubMenu, &content::kUnitFA, 0, &kRecipes},  // under construction
    {'B', kArticle, &content::kUnitF, 0, nullptr},                   // travel log
    {'C', kArticle, &content::kUnitF, 1, nullptr},                   // trip report
    {'D', kArticle, &content::kUnitF, 2, nullptr},                   // trip report
    {'E', kArticle, &content::kUnitF, 3, nullptr},                   // boards that carry us
};

// D, E and F are not on the menu Screen, but open all the same.
constexpr MenuItem kSomeReviewsItems[] = {
    {'A', kArticle, &content::kUnitS, 0, nullptr}, {'B', kArticle, &content::kUnitS, 1, nullptr},
    {'C', kArticle, &content::kUnitS, 2, nullptr}, {'D', kArticle, &content::kUnitS, 3, nullptr},
    {'E', kArticle, &content::kUnitS, 4, nullptr}, {'F', kArticle, &content::kUnitS, 5, nullptr},
};

// Ten advertisements; the letters skip I, which always means "instant quit".
constexpr MenuItem kAdsItems[] = {
    {'A', kScreen, &content::kUnitB, 0, nullptr}, {'B', kScreen, &content::kUnitB, 1, nullptr},
    {'C', kScreen, &content::kUnitB, 2, nullptr}, {'D', kScreen, &content::kUnitB, 3, nullptr},
    {'E', kScreen, &content::kUnitB, 4, nullptr}, {'F', kScreen, &content::kUnitB, 5, nullptr},
    {'G', kScreen, &content::kUnitB, 6, nullptr}, {'H', kScreen, &content::kUnitB, 7, nullptr},
    {'J', kScreen, &content::kUnitB, 8, nullptr}, {'K', kScreen, &content::kUnitB, 9, nullptr},
};

constexpr MenuItem kHumorAndFunItems[] = {
    {'A', kArticle, &content::kUnitH, 0, nullptr},  // jokes
    {'B', kArticle, &content::kUnitH, 1, nullptr},  // a story
    {'C', kArticle, &content::kUnitH, 2, nullptr},  // satire
};

// D is not on the menu Screen, but opens all the same.
constexpr MenuItem kRoundaboutItems[] = {
    {'A', kArticle, &content::kUnitR, 0, nullptr},
    {'B', kArticle, &content::kUnitR, 1, nullptr},
    {'C', kArticle, &content::kUnitR, 2, nullptr},
    {'D', kArticle, &content::kUnitR, 3, nullptr},
};

constexpr MenuItem kWritersBlockItems[] = {
    {'A', kArticle, &content::kUnitW, 0, nullptr},  // essay
    {'B', kArticle, &content::kUnitW, 1, nullptr},  // serial
    {'C', kArticle, &content::kUnitW, 2, nullptr},  // advice column
};

// Sections N and A keep no page count with their Article: these are theirs.
constexpr std::int16_t kSablecoveNewsPages = 4;
constexpr std::int16_t kAnnouncementsPages = 5;

MenuExit PictureArticle(const ContentUnit& unit, std::int16_t pages) {
  ArticleViewer(content::Article{unit.uncountedArticles[0], pages}, SaveMode::SAVE_NOTICE);
  return MenuExit::Back;
}

}  // namespace

MenuExit EditorsCorner() {
  return SectionMenu(content::kUnitE.menu, kEditorsCornerItems);
}
MenuExit ViewsAndNews() {
  return SectionMenu(content::kUnitV.menu, kViewsAndNewsItems);
}
MenuExit FillersAndTravel() {
  return SectionMenu(content::kUnitF.menu, kFillersAndTravelItems);
}
MenuExit SomeReviews() {
  return SectionMenu(content::kUnitS.menu, kSomeReviewsItems);
}
MenuExit BbsSablecoveAds() {
  return SectionMenu(content::kUnitB.menu, kAdsItems);
}
MenuExit HumorAndFun() {
  return SectionMenu(content::kUnitH.menu, kHumorAndFunItems);
}
MenuExit Roundabout() {
  return SectionMenu(content::kUnitR.menu, kRoundaboutItems);
}
MenuExit WritersBlock() {
  return SectionMenu(content::kUnitW.menu, kWritersBlockItems);
}
MenuExit SablecoveNews() {
  return PictureArticle(content::kUnitN, kSablecoveNewsPages);
}
MenuExit Announcements() {
  return PictureArticle(content::kUnitA, kAnnouncementsPages);
}

}  // namespace reader
