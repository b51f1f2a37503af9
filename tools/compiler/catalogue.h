// The table of contents as the compiler knows it: every content unit, its source files,
// its Articles with their page counts, and the pages that must have a particular form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/art.h"

namespace qwc {

// "Not this month!": the notice the five items of FA show, and the single page of S/F and R/D.
inline constexpr std::string_view kNoticeText =
    "\x1b[2JNot this month!\n\nCheck back here next month to see what we'll do!\n\n.ed.\n";

// What a page of an Article has to be, beyond an ordinary text page.
enum class PageRule {
  kText,       // an ordinary text page with at least one line
  kEmpty,      // "ESC [2J" and nothing else
  kNotice,     // exactly kNoticeText
  kShortLine,  // two empty lines and one line of 63 characters (S/D and S/E, the same text)
};

struct ArticlePlan {
  char item;                       // the menu item letter, lower case ('b' for F's first Article)
  int pages;                       // the page count the Article must have
  std::vector<PageRule> rules;     // by page; missing entries are kText
  PageRule Rule(int page) const {  // page is 1-based
    return page <= static_cast<int>(rules.size()) ? rules[static_cast<std::size_t>(page - 1)]
                                                  : PageRule::kText;
  }
};

enum class OtherKind { kArt, kNotice, kReset };

struct OtherScreenPlan {
  std::string key;   // "intro", "a", "notice 3"
  std::string file;  // relative to the issue folder; empty for the reset sequence
  OtherKind kind;
  ArtKind artKind;     // for kArt
  std::string symbol;  // the exported array's name ("kIntroScreen"), or empty
  std::string title;   // the Screen's name in messages ("IntroScreen", "advert c")
};

struct UnitPlan {
  std::string name;      // "shell", "E", ..., "closing"
  std::string symbol;    // "kShellUnit", "kUnitE"
  std::string fileStem;  // generated file name: unit_<stem>.cpp
  std::string menuFile;  // relative path of the menu art, empty when the unit has none
  std::string menuKey;   // the menu's key for lookups ("menu"; "pageone" in the shell)
  std::string menuSymbol;
  std::string menuTitle;
  std::string folder;                 // the folder of the unit's articles
  std::vector<ArticlePlan> articles;  // counted, text
  int picturePages = 0;  // N and A: one uncounted Article of picture pages 1.art ... n.art
  std::vector<OtherScreenPlan> others;
  std::size_t targetBytes = 0;  // the size the finished unit comes to (for reports)
};

const std::vector<UnitPlan>& Catalogue();

}  // namespace qwc
