/*
 * Builds the issue plan from the index files and checks it against the files on disk.
 * ReadCatalogue puts the shell unit first, PageOne turns the lines of the shell index into
 * sections, MenuUnit reads a section's index and then its sub-menus by recursion, and the closing
 * unit goes last. Items point at units by their position in plan.units, so the order in which
 * units are appended matters throughout. A faulty line is reported and dropped while reading goes
 * on, so one run can report many problems; a plan is returned when no error was added.
 */
#include "compiler/catalogue.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "compiler/shell_texts.h"
#include "compiler/source_file.h"

namespace qwc {

namespace {

namespace fs = std::filesystem;

// The words an index line may begin with after its letter, and where each may stand.
struct ItemWord {
  std::string_view word;
  int arguments;  // words that follow it, before any flags
  bool onPageOne;
  bool inMenu;
};
// Word() takes the first row whose word matches, so a word may stand here once.
constexpr ItemWord kItemWords[] = {
    {"article", 1, false, true},   // article <pages> [flags]: <letter>.txt
    {"advert", 0, false, true},    // <letter>.art, shown until a key
    {"notice", 0, false, true},    // the folder's notice.txt, shown until a key
    {"menu", 1, true, true},       // menu <folder>: a section, or a sub-menu
    {"pictures", 2, true, false},  // pictures <folder> <pages>: 1.art ... <pages>.art
};

// The flags an Article may carry, and what each makes of its pages.
struct ArticleFlag {
  std::string_view word;
  PageRule rule;  // kText: the flag is not about a page's form
  bool lastPage;  // the rule is for the last page only (else for the one page of a 1-page Article)
};
// The rule goes on the last entry of the Article's rules. "wide" is handled before any rule is
// set, so its kText is not written anywhere.
constexpr ArticleFlag kArticleFlags[] = {
    {"last-page-empty", PageRule::kEmpty, true},
    {"notice-page", PageRule::kNotice, false},
    {"short-page", PageRule::kShortLine, false},
    {"wide", PageRule::kText, false},
};
constexpr std::string_view kUnlisted = "unlisted";  // any item: not shown on the menu Screen

// Letters no item may take: the keys every menu keeps for itself.
constexpr std::string_view kReservedOnPageOne = "QI";
// R is kept here but not on Page One, so a section may have the letter R while a menu item may
// not.
constexpr std::string_view kReservedInMenus = "RQI";

// Relative to the issue folder. ShellUnit stores the same string as its index file, which is how
// EveryFileBelongs knows it.
constexpr std::string_view kPageOneIndex = "shell/index.txt";

// Changes the ASCII letters alone, whatever the locale; other bytes pass through.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// A decimal number from 1 to `most`, or nothing. The limit of three digits keeps std::stoi from
// overflowing: "007" gives 7, while "0", "-1" and "1000" give nothing.
std::optional<int> Count(const std::string& word, int most) {
  if (word.empty() || word.size() > 3) return std::nullopt;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int n = std::stoi(word);
  if (n < 1 || n > most) return std::nullopt;
  return n;
}

// Folder names go into paths and, in upper case, into symbol names. With a to z alone, no slash or
// dot can enter a path, and two different folders cannot end up with the same symbol.
bool IsFolderName(const std::string& word) {
  if (word.empty() || word.size() > 8) return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

OtherScreenPlan ArtScreen(std::string key, std::string file, ArtKind kind, std::string symbol,
                          std::string title) {
  return OtherScreenPlan{std::move(key), std::move(file),   OtherKind::kArt,
                         kind,           std::move(symbol), std::move(title)};
}

// The empty file name makes FilesOf skip this Screen. The ArtKind merely fills the field, which
// counts for kArt Screens.
OtherScreenPlan Reset(std::string symbol) {
  return OtherScreenPlan{"reset",        "", OtherKind::kReset, ArtKind::kFramed, std::move(symbol),
                         "ResetSequence"};
}

// The two units the program itself names: the opening screens with Page One, and the closing.
UnitPlan ShellUnit() {
  // The items stay empty here; PageOne appends the sections to them.
  UnitPlan shell;
  shell.name = "shell";
  shell.symbol = "kShellUnit";
  shell.fileStem = shell.folder = "shell";
  shell.menuFile = "shell/pageone.art";
  shell.menuKey = "pageone";
  shell.menuSymbol = "kPageOneScreen";
  shell.menuTitle = "PageOneScreen";
  shell.indexFile = std::string(kPageOneIndex);
  shell.others = {
      ArtScreen("intro", "shell/intro.art", ArtKind::kIntro, "kIntroScreen", "IntroScreen"),
      ArtScreen("masthead", "shell/masthead.art", ArtKind::kFramed, "kMastheadScreen",
                "MastheadScreen"),
      Reset("kShellResetSequence"),
  };
  return shell;
}

UnitPlan ClosingUnit() {
  // With no menu or index file set, FilesOf finds this unit's files through `others` alone.
  UnitPlan closing;
  closing.name = "closing";
  closing.symbol = "kClosingUnit";
  closing.fileStem = closing.folder = "closing";
  closing.others = {
      ArtScreen("quote", "closing/quote.art", ArtKind::kFramed, "kQuoteScreen", "QuoteScreen"),
      ArtScreen("board", "closing/board.art", ArtKind::kFramed, "kBoardScreen", "BoardScreen"),
      ArtScreen("farewell", "closing/farewell.art", ArtKind::kFramed, "kFarewellScreen",
                "FarewellScreen"),
      Reset("kClosingResetSequence"),
  };
  return closing;
}

// A unit of its own folder: a section, or a sub-menu.
UnitPlan FolderUnit(const std::string& folder) {
  // For the folder "fa" the name is "FA" and the symbol "kUnitFA". The name is in upper case, so
  // it cannot equal "shell", which FilesOf tests for.
  UnitPlan u;
  u.name = Upper(folder);
  u.symbol = "kUnit" + u.name;
  u.fileStem = u.folder = folder;
  return u;
}

// The state of one run, shared by the methods below. ReadCatalogue fills it as an aggregate, so
// the order of the members matters there.
struct Reader {
  fs::path issue;
  Diagnostics& d;
  IssuePlan plan;
  std::set<std::string> folders;  // taken by a unit

  SourceRef Where(const std::string& relative, const std::string& screen) const {
    return SourceRef{(issue / relative).string(), screen};
  }

  // The index's lines that are not comments or blank, with their line numbers.
  std::vector<std::pair<int, IndexLine>> ReadIndex(const std::string& relative,
                                                   const std::string& screen) {
    // An index that cannot be read costs one error and gives no lines; the caller still makes its
    // unit, only without items.
    const SourceFile file = ReadSourceFile(issue / relative);
    if (!file.read) {
      d.Error(Where(relative, screen), file.problem);
      return {};
    }
    std::vector<std::pair<int, IndexLine>> lines;
    std::istringstream in(file.text);
    std::string text;
    // The number also counts the lines skipped below, so messages match the line in the file.
    for (int number = 1; std::getline(in, text); ++number) {
      // A comment has its # in the first column. A line of spaces is not skipped but reported by
      // SplitIndexLine.
      if (text.empty() || text[0] == '#') continue;
      IndexLine line = SplitIndexLine(text);
      if (!line.error.empty()) {
        d.Error(Where(relative, screen), number, 0, line.error);
        continue;
      }
      lines.emplace_back(number, std::move(line));
    }
    return lines;
  }

  bool TakeFolder(const std::string& folder, const SourceRef& where, int line) {
    // The insert tests and claims the folder in one step. Refusing a second claim also ends the
    // recursion of MenuUnit: a sub-menu that named its own folder or one above it would otherwise
    // be read without end.
    if (folder == "shell" || folder == "closing" || !folders.insert(folder).second) {
      d.Error(where, line, 0, "the folder " + folder + " already belongs to another unit");
      return false;
    }
    return true;
  }

  // The letter, the item word and its arguments of one line; nothing after reporting.
  std::optional<char> Letter(const IndexLine& line, std::string_view reserved, char previous,
                             const SourceRef& where, int number) {
    // There is a first word, because SplitIndexLine gives an error for a line without words and
    // ReadIndex drops such lines.
    const std::string& letter = line.words[0];
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
      d.Error(where, number, 1,
              "an item begins with its upper-case letter, not \"" + letter + "\"");
      return std::nullopt;
    }
    if (reserved.find(letter[0]) != std::string_view::npos) {
      d.Error(where, number, 1,
              "the letter " + letter + " is kept for the menu's own keys (" +
                  std::string(reserved) + ")");
      return std::nullopt;
    }
    // A `previous` of 0 turns the order check off. After C, both B and a second C are refused and
    // D is accepted.
    if (previous != 0 && letter[0] <= previous) {
      d.Error(where, number, 1,
              "the letter " + letter + " does not follow " + previous +
                  ": items run in alphabetical order, each letter once");
      return std::nullopt;
    }
    return letter[0];
  }

  // The result points into kItemWords, so it stays valid after the call; nullptr means the fault
  // has been reported.
  const ItemWord* Word(const IndexLine& line, bool pageOne, const SourceRef& where, int number) {
    for (const ItemWord& w : kItemWords) {
      if (line.words.size() < 2 || line.words[1] != w.word) continue;
      // A known word in the wrong place, such as "pictures" in a section's menu, leaves the loop
      // for the general message below.
      if (!(pageOne ? w.onPageOne : w.inMenu)) break;
      // The 2 stands for the letter and the item word, so "pictures" needs at least 4 words. Words
      // beyond the arguments are left to Flags, which refuses those it does not know.
      if (static_cast<int>(line.words.size()) < 2 + w.arguments) {
        d.Error(where, number, 0,
                "\"" + std::string(w.word) + "\" needs " + std::to_string(w.arguments) +
                    " more word(s)");
        return nullptr;
      }
      return &w;
    }
    d.Error(where, number, 0,
            std::string(pageOne ? "a Page One section is \"menu <folder>\" or \"pictures <folder> "
                                  "<pages>\""
                                : "an item is \"article <pages>\", \"advert\", \"notice\" or "
                                  "\"menu <folder>\""));
    return nullptr;
  }

  // The flags after an item's arguments: into the Article (when there is one) and `listed`.
  bool Flags(const IndexLine& line, std::size_t from, ArticlePlan* article, bool& listed,
             const SourceRef& where, int number) {
    // Set before the loop, so the caller's value does not matter.
    listed = true;
    for (std::size_t i = from; i < line.words.size(); ++i) {
      const std::string& word = line.words[i];
      if (word == kUnlisted) {
        listed = false;
        continue;
      }
      const ArticleFlag* flag = nullptr;
      for (const ArticleFlag& f : kArticleFlags) {
        if (word == f.word) flag = &f;
      }
      // A word that is no flag at all and an Article's flag on another item get the same message;
      // a surplus argument ends up here too.
      if (flag == nullptr || article == nullptr) {
        d.Error(where, number, 0, "\"" + word + "\" is not a flag of this item");
        return false;
      }
      // This has to come before the one-page check, since "wide" has lastPage false and would be
      // refused for an Article of several pages.
      if (flag->word == "wide") {
        article->wide = true;
        continue;
      }
      if (!flag->lastPage && article->pages != 1) {
        d.Error(where, number, 0, "\"" + word + "\" is for an Article of one page");
        return false;
      }
      // The page count must be set and at least 1 by now, or back() would have no element.
      // "last-page-empty" on 3 pages gives kText, kText, kEmpty. A second rule flag replaces the
      // first, as both write the last entry.
      article->rules.resize(static_cast<std::size_t>(article->pages), PageRule::kText);
      article->rules.back() = flag->rule;
    }
    // An unlisted item may leave its title out.
    if (listed && !line.hasTitle) {
      d.Error(where, number, 0, "the item needs its title as the menu shows it, in quotes");
      return false;
    }
    // The length is counted in bytes and is checked for unlisted items as well; 30 pass and 31 do
    // not.
    if (line.title.size() > kMaxTitleLength) {
      d.Error(where, number, 0,
              "the title is " + std::to_string(line.title.size()) +
                  " characters long; a title holds at most " + std::to_string(kMaxTitleLength));
      return false;
    }
    return true;
  }

  // A folder an index line names for a unit of its own.
  bool NewFolder(const std::string& folder, const SourceRef& where, int number) {
    // The spelling is checked first, so a malformed name is not recorded as taken.
    if (!IsFolderName(folder)) {
      d.Error(where, number, 0,
              "\"" + folder + "\" is not a folder name: lower-case letters, at most 8");
      return false;
    }
    return TakeFolder(folder, where, number);
  }

  // One item of a menu into its unit: an Article, a Screen, or a sub-menu (whose unit is read
  // after this one). False after reporting.
  bool AddItem(UnitPlan& unit, const IndexLine& line, const ItemWord& word, ItemPlan& item,
               const SourceRef& where, int number) {
    // The lower-case letter names the file: item C opens c.txt or c.art in the unit's folder.
    const std::string key = Lower(std::string(1, item.letter));
    bool listed = true;
    if (word.word == "article") {
      ArticlePlan article{key[0], 0, {}};
      const std::optional<int> pages = Count(line.words[2], 999);
      if (!pages) {
        d.Error(where, number, 0, "the page count is a number from 1 to 999");
        return false;
      }
      // Flags reads the page count, so it is stored before the call.
      article.pages = *pages;
      if (!Flags(line, 3, &article, listed, where, number)) return false;
      // The size before push_back is the position the Article is about to get.
      item.index = unit.articles.size();
      unit.articles.push_back(article);
    } else if (word.word == "menu") {
      // The flags are checked before the folder is claimed, so a line refused for its flags leaves
      // the folder free. The index of the item stays 0 until MenuUnit knows where the sub-menu's
      // unit goes.
      if (!Flags(line, 3, nullptr, listed, where, number)) return false;
      if (!NewFolder(line.words[2], where, number)) return false;
      item.kind = ItemKind::kMenu;
    } else {
      if (!Flags(line, 2, nullptr, listed, where, number)) return false;
      item.kind = ItemKind::kScreen;
      item.index = unit.others.size();
      // Counts the adverts too: after one advert the first notice is "notice 2". The number keeps
      // the keys apart, although the notices of a unit share one notice.txt.
      const std::string n = std::to_string(unit.others.size() + 1);
      unit.others.push_back(word.word == "advert"
                                ? ArtScreen(key, unit.folder + "/" + key + ".art", ArtKind::kAdvert,
                                            "", unit.name + " advert " + key)
                                : OtherScreenPlan{"notice " + n, unit.folder + "/notice.txt",
                                                  OtherKind::kNotice, ArtKind::kFramed, "",
                                                  unit.name + " notice " + n});
    }
    // An empty title is the mark of an unlisted item, so a title given along with the flag is
    // dropped. The item itself stays in the menu's table.
    if (!listed) item.title.clear();
    return true;
  }

  // A section's (or sub-menu's) index, into its unit; sub-menus follow it in the unit list.
  void MenuUnit(const std::string& folder, const std::string& menuTitle) {
    UnitPlan unit = FolderUnit(folder);
    unit.menuFile = folder + "/menu.art";
    unit.menuKey = "menu";
    unit.menuTitle = menuTitle;
    unit.indexFile = folder + "/index.txt";
    unit.tableSymbol = "kMenu" + unit.name;
    const SourceRef where = Where(unit.indexFile, "section " + unit.name + " index");
    // Sub-menus wait here until this unit is in the plan, because their positions come after it.
    std::vector<std::pair<std::size_t, std::string>> subMenus;  // item, folder
    char previous = 0;
    for (const auto& [number, line] : ReadIndex(unit.indexFile, where.screen)) {
      // After a refused letter the word is not looked at, so the line gives one error.
      const std::optional<char> letter = Letter(line, kReservedInMenus, previous, where, number);
      const ItemWord* word = letter ? Word(line, false, where, number) : nullptr;
      if (word == nullptr) continue;
      // Moves on even if AddItem then fails, so later letters are still compared with this one.
      previous = *letter;
      ItemPlan item{*letter, ItemKind::kArticle, 0, line.title, number};
      if (!AddItem(unit, line, *word, item, where, number)) continue;
      // Taken before the push_back, so it is the position of this item.
      if (item.kind == ItemKind::kMenu) subMenus.emplace_back(unit.items.size(), line.words[2]);
      unit.items.push_back(item);
    }
    // The unit is reached by position from here on: the recursion appends to plan.units, which may
    // move its elements and would leave a reference dangling.
    const std::size_t at = plan.units.size();
    plan.units.push_back(std::move(unit));
    for (const auto& [item, subFolder] : subMenus) {
      // MenuUnit appends its own unit before those of its sub-menus, so the current size is where
      // this one lands. For a section at 1 whose first sub-menu holds another, the three sub-menus
      // come to 2, 3 and, for the second, 4.
      plan.units[at].items[item].index = plan.units.size();
      MenuUnit(subFolder,
               "section " + plan.units[at].name + " sub-menu (" + Upper(subFolder) + ")");
    }
  }

  void PageOne() {
    const SourceRef where = Where(std::string(kPageOneIndex), "Page One index");
    for (const auto& [number, line] : ReadIndex(std::string(kPageOneIndex), where.screen)) {
      // The 0 leaves the order of Page One's letters free; the loop below finds repeated ones
      // instead.
      const std::optional<char> letter = Letter(line, kReservedOnPageOne, 0, where, number);
      const ItemWord* word = letter ? Word(line, true, where, number) : nullptr;
      if (word == nullptr) continue;
      // Unit 0 is the shell, which ReadCatalogue appends before calling this.
      for (const ItemPlan& other : plan.units[0].items) {
        if (other.letter == *letter) {
          d.Error(where, number, 1, "the letter " + std::string(1, *letter) + " is taken");
          word = nullptr;
        }
      }
      if (word == nullptr) continue;
      const std::string& folder = line.words[2];
      bool listed = true;
      // Flags start at word 3 for "menu" and at word 4 for "pictures".
      if (!Flags(line, 2 + static_cast<std::size_t>(word->arguments), nullptr, listed, where,
                 number) ||
          !NewFolder(folder, where, number)) {
        continue;
      }
      // The index is the position of the next unit to be appended, so no unit may be added between
      // here and this section's own.
      ItemPlan item{*letter, ItemKind::kMenu, plan.units.size(), listed ? line.title : "", number};
      if (word->word == "menu") {
        // The item goes in before MenuUnit runs, and units[0] is looked up anew each time because
        // the vector may grow.
        plan.units[0].items.push_back(item);
        MenuUnit(folder, "section " + Upper(folder) + " menu");
        continue;
      }
      const std::optional<int> pages = Count(line.words[3], 99);
      if (!pages) {
        d.Error(where, number, 0, "the page count is a number from 1 to 99");
        continue;
      }
      item.kind = ItemKind::kPictures;
      plan.units[0].items.push_back(item);
      UnitPlan unit = FolderUnit(folder);
      // No menu or index file is set, so the unit is made of its numbered pictures alone.
      unit.picturePages = *pages;
      unit.tableSymbol = "kArticle" + unit.name;
      plan.units.push_back(std::move(unit));
    }
  }

  // The files a unit is made of, relative to the issue folder.
  static std::set<std::string> FilesOf(const UnitPlan& unit) {
    std::set<std::string> files;
    // An empty name means the unit has no such file and must not enter the set.
    if (!unit.menuFile.empty()) files.insert(unit.menuFile);
    if (!unit.indexFile.empty()) files.insert(unit.indexFile);
    for (const ArticlePlan& a : unit.articles) {
      files.insert(unit.folder + "/" + std::string(1, a.item) + ".txt");
    }
    // picturePages is 0 for a unit with a menu, so the loop adds nothing there.
    for (int p = 1; p <= unit.picturePages; ++p) {
      files.insert(unit.folder + "/" + std::to_string(p) + ".art");
    }
    // Notices that share a file are entered once, as this is a set.
    for (const OtherScreenPlan& o : unit.others) {
      if (!o.file.empty()) files.insert(o.file);
    }
    // The shell's texts stand in kShellTexts and not in its UnitPlan, so they are added here.
    if (unit.name == "shell") {
      for (const ShellTextPlan& text : kShellTexts) files.insert(std::string(text.file));
    }
    return files;
  }

  // Every file under the issue folder belongs to a unit: a file no index names is a mistake
  // (an article without its index line, a folder without its row on Page One).
  void EveryFileBelongs() {
    std::set<std::string> known;
    for (const UnitPlan& unit : plan.units) {
      const std::set<std::string> files = FilesOf(unit);
      known.insert(files.begin(), files.end());
    }
    // Collected first and reported after sorting, because a directory walk has no fixed order.
    std::vector<std::pair<std::string, std::string>> strays;  // the file, what is wrong
    // The calls that take an error code do not throw on a file system failure; the loop stops and
    // the failure is reported after it.
    std::error_code error;
    fs::recursive_directory_iterator it(issue, error), end;
    for (; !error && it != end; it.increment(error)) {
      // Written with forward slashes on any platform, to match the names FilesOf builds.
      const std::string relative = it->path().lexically_relative(issue).generic_string();
      const std::string leaf = it->path().filename().string();
      if (leaf[0] == '.' || it->path().extension() == ".md") continue;
      std::error_code statusError;
      const fs::file_status status = it->status(statusError);  // through links, as a read goes
      if (fs::is_directory(status)) continue;
      // Stands before the file type test, so a file named by an index is not reported here even
      // when it cannot be read.
      if (known.count(relative) != 0) continue;  // its unit reads it, and says what is wrong
      // A dangling link or a special file gets the reason ReadSourceFile finds, instead of the
      // message about the index.
      if (statusError || !fs::is_regular_file(status)) {
        strays.emplace_back(relative, ReadSourceFile(it->path()).problem);
      } else {
        strays.emplace_back(relative,
                            "no index names this file (each section's index.txt lists its items, "
                            "and shell/index.txt the sections)");
      }
    }
    if (error)
      d.Error(Where("", "the catalogue"), "the issue folder cannot be walked: " + error.message());
    std::sort(strays.begin(), strays.end());
    for (const auto& [stray, problem] : strays) d.Error(Where(stray, "the catalogue"), problem);
  }
};

}  // namespace

// The quoted title, if there is one, comes last: C article 3 wide "News" gives the words C,
// article, 3, wide and the title News. The caller must look at `error` first, since words may
// already be filled in when it is set.
IndexLine SplitIndexLine(std::string_view text) {
  IndexLine line;
  for (char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      line.error = "the line holds a tab, carriage return or other control character";
      return line;
    }
  }
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (text[at] == '"') {
      // The next quote closes the title; there is no way to write a quote inside it.
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) {
        line.error = "the title has no closing quote";
        return line;
      }
      if (text.find_first_not_of(' ', close + 1) != std::string_view::npos) {
        line.error = "the quoted title ends the line";
        return line;
      }
      line.title = std::string(text.substr(at + 1, close - at - 1));
      line.hasTitle = true;
      if (line.words.empty()) line.error = "the line holds a title and no item before it";
      return line;
    }
    // For the last word find gives npos, which min turns into the end of the text. A quote inside
    // a word is part of that word, as a title is looked for only where a word could begin.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    line.words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  if (line.words.empty()) line.error = "the line holds only blanks";
  return line;
}

std::optional<IssuePlan> ReadCatalogue(const fs::path& issue, Diagnostics& d) {
  // The caller's Diagnostics may already hold errors, so the test below compares with this count
  // instead of with zero.
  const std::size_t errorsAtStart = d.Count();
  Reader reader{issue, d, {}, {}};
  // The shell must be unit 0, where PageOne puts the sections.
  reader.plan.units.push_back(ShellUnit());
  reader.PageOne();
  // Appended after the sections to be last, and before the file check so that its own files are
  // known.
  reader.plan.units.push_back(ClosingUnit());
  reader.EveryFileBelongs();
  // The count includes errors past the limit of those kept, so a full Diagnostics still shows a
  // change.
  if (d.Count() != errorsAtStart) return std::nullopt;
  // A member is not moved by a plain return, so without std::move the whole plan would be copied.
  return std::move(reader.plan);
}

}  // namespace qwc
