// The issue's table of contents, read from issue/: Page One's index (shell/index.txt) names the
// sections, each section's index.txt its menu items. From them come every content unit, its
// source files, its Articles with their page counts, the pages that must have a particular form,
// and the menu tables the reader walks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/art.h"
#include "compiler/diagnostics.h"

namespace qwc {

// "Not this month!": the notice a sub-menu's notice items show, and a notice-page Article's page.
inline constexpr std::string_view kNoticeText =
    "\x1b[2JNot this month!\n\nCheck back here next month to see what we'll do!\n\n.ed.\n";

inline constexpr std::size_t kMaxTitleLength = 30;

// What a page of an Article has to be, beyond an ordinary text page.
enum class PageRule {
  kText,       // an ordinary text page with at least one line
  kEmpty,      // "ESC [2J" and nothing else
  kNotice,     // exactly kNoticeText
  kShortLine,  // two empty lines and one line of 63 characters, the same text in the whole unit
};

struct ArticlePlan {
  char item;                       // the menu item letter, lower case ('b' for F's first Article)
  int pages;                       // the page count the Article must have
  std::vector<PageRule> rules;     // by page; missing entries are kText
  bool wide = false;               // lines of up to two rows allowed
  PageRule Rule(int page) const {  // page is 1-based
    return page <= static_cast<int>(rules.size()) ? rules[static_cast<std::size_t>(page - 1)]
                                                  : PageRule::kText;
  }
};

enum class OtherKind { kArt, kNotice, kReset };

// A Screen of a unit that is neither its menu nor an Article page.
struct OtherScreenPlan {
  std::string key;   // "intro", "a", "notice 3"
  std::string file;  // relative to the issue folder; empty for the reset sequence
  OtherKind kind;
  ArtKind artKind;     // for kArt
  std::string symbol;  // the exported array's name ("kIntroScreen"), or empty
  std::string title;   // the Screen's name in messages ("IntroScreen", "B advert c")
};

// What a menu item opens; on Page One, what a section is.
enum class ItemKind {
  kArticle,   // one of this unit's Articles
  kScreen,    // one of this unit's other Screens, shown until a key
  kMenu,      // the menu of another unit: a section or a sub-menu
  kPictures,  // another unit's one picture Article (a section without a menu)
};

struct ItemPlan {
  char letter;  // upper case
  ItemKind kind;
  std::size_t index;  // kArticle: which Article; kScreen: which other Screen; else which unit
  std::string title;  // as the menu shows it; empty for an item not on the menu Screen
  int line;           // where the index names it
};

struct UnitPlan {
  std::string name;        // "shell", "E", ..., "FA", ..., "closing"
  std::string symbol;      // "kShellUnit", "kUnitE"
  std::string fileStem;    // generated file name: unit_<stem>.cpp; also the folder's name
  std::string menuFile;    // relative path of the menu art, empty when the unit has none
  std::string menuKey;     // the menu's key for lookups ("menu"; "pageone" in the shell)
  std::string menuSymbol;  // the menu Screen's exported array, or empty
  std::string menuTitle;   // the menu Screen's name in messages
  std::string folder;      // the folder of the unit's files
  std::vector<ArticlePlan> articles;  // counted, text
  int picturePages = 0;  // a section without a menu: one uncounted Article of 1.art ... n.art
  std::vector<OtherScreenPlan> others;
  std::string indexFile;        // the index of its items, relative; empty when it has none
  std::vector<ItemPlan> items;  // the menu's items in index order; the shell's are the sections
  std::string tableSymbol;      // what the reader walks: "kMenuE" (a Menu), "kArticleN"
};

struct IssuePlan {
  std::vector<UnitPlan> units;  // the shell, the sections (a sub-menu after its section), closing
};

// Reads Page One's index and every section's, and checks that every folder and file under the
// issue folder belongs to some unit. Reports every problem; nothing when there was any.
std::optional<IssuePlan> ReadCatalogue(const std::filesystem::path& issue,
                                       Diagnostics& diagnostics);

// One index line, for tests: the words and the quoted title, or a message.
struct IndexLine {
  std::vector<std::string> words;
  std::string title;
  bool hasTitle = false;
  std::string error;  // empty when the line reads
};
IndexLine SplitIndexLine(std::string_view line);

}  // namespace qwc
