/*
 * Turns a compiled issue into the text of C++ sources, held in memory as paths and contents. For
 * each unit, DefineScreens writes the screen arrays and records the name given to each screen;
 * PageTables, ItemTable and ScreenIndex then look those names up to write tables that point at the
 * arrays. UnitSource puts the parts in an order in which names are declared before use. The two
 * headers and the index source repeat the same symbols, array names and sizes, so a change to one
 * generated declaration usually needs the matching change in another generator.
 */
#include "compiler/generate.h"

#include <cstdio>

namespace qwc {

// Writes the bytes as adjacent string literals, one to a line, which the C++ compiler joins again.
// `width` counts the escaped characters between the quotes, not the indent or the quotes
// themselves. There is no line break after the last literal, so the caller can add a semicolon
// directly.
std::string CppStringLiteral(std::string_view bytes, const std::string& indent, std::size_t width) {
  std::string out;
  std::string piece;
  const auto flush = [&]() {
    if (!out.empty()) out += '\n';
    out += indent + '"' + piece + '"';
    piece.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    std::string code;
    if (byte == '"' || byte == '\\') {
      code = std::string("\\") + static_cast<char>(byte);
    } else if (byte == '?' && i > 0 && bytes[i - 1] == '?') {
      code = "\\?";  // never a trigraph
    } else if (byte >= 0x20 && byte <= 0x7E) {
      code = std::string(1, static_cast<char>(byte));
    } else if (byte == '\n') {
      code = "\\n";
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);  // three digits: never runs on
      code = octal;
    }
    // The break comes before a whole code, so an escape such as \033 is not split between two
    // literals.
    if (piece.size() + code.size() > width) flush();
    piece += code;
    // Each line feed ends its literal, so the source follows the screen's lines. One at the very
    // end does not, which would leave an empty literal behind it.
    if (byte == '\n' && i + 1 < bytes.size()) flush();
  }
  // Empty input still yields one pair of quotes, so an initialiser built from it stays valid.
  if (!piece.empty() || out.empty()) flush();
  return out;
}

namespace {

// The large width keeps keys, titles and other short strings on one line.
std::string Quote(std::string_view s) {
  return CppStringLiteral(s, "", 1000);
}

// A line feed in the text would end the // comment and leave the rest to be compiled as code, so
// it becomes a space.
std::string Comment(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return "// " + text + "\n";
}

// Expects a lower-case letter: 'c' gives "C".
std::string ItemName(char item) {
  return std::string(1, static_cast<char>(item - 'a' + 'A'));
}

std::string UnitsHeader(const CompiledIssue& issue) {
  std::string h = kGeneratedNotice;
  h += "// The issue's content units, the Screens the shell and the closing show by name, and the\n"
       "// menus and Articles Page One's sections open.\n";
  h += "#pragma once\n\n#include <span>\n\n#include \"content/catalogue.h\"\n#include "
       "\"content/content.h\"\n\nnamespace content {\n\n";
  std::string units, menus, articles;
  for (const CompiledUnit& unit : issue.units) {
    units += (units.empty() ? "" : ", ") + unit.plan->symbol;
    // A unit without a table symbol, as Page One is, adds nothing to the menus or Articles
    // declared below.
    if (unit.plan->tableSymbol.empty()) continue;
    std::string& into = unit.plan->picturePages > 0 ? articles : menus;
    into += (into.empty() ? "" : ", ") + unit.plan->tableSymbol;
  }
  h += "extern const ContentUnit " + units + ";\n\n";
  h += "// The " + std::to_string(issue.units.size()) + " units, in the order above.\n";
  h += "std::span<const ContentUnit* const> AllUnits();\n\n";
  if (!menus.empty()) h += "extern const Menu " + menus + ";\n";
  if (!articles.empty()) h += "extern const Article " + articles + ";\n";
  // These names are fixed text, not collected from the issue. The arrays behind them are defined
  // in the unit sources, under the symbols of the compiled screens.
  h += "\nextern const char kIntroScreen[], kMastheadScreen[], kPageOneScreen[], "
       "kShellResetSequence[];\n";
  h += "extern const char kQuoteScreen[], kBoardScreen[], kFarewellScreen[], "
       "kClosingResetSequence[];\n\n";
  h += "}  // namespace content\n";
  return h;
}

std::string IndexHeader(bool draft) {
  std::string h = kGeneratedNotice;
  h += "// Where every Screen of the compiled issue came from, for tools and tests.\n";
  h += "#pragma once\n\n#include <span>\n#include <string_view>\n\n"
       "#include \"content/content.h\"\n\nnamespace content {\n\n";
  h += "// True when the issue was compiled with placeholders allowed for missing files.\n";
  h += std::string("inline constexpr bool kDraftContent = ") + (draft ? "true" : "false") + ";\n\n";
  // ScreenIndex fills this struct by position, so the order of the fields must match the rows it
  // writes. The same holds for IndexedUnit and the rows in IndexSource.
  h += "struct IndexedScreen {\n"
       "  std::string_view key;     // \"menu\", \"a 3\" (item a, page 3), \"c\", \"notice 2\", "
       "\"clear 1\", ...\n"
       "  std::string_view title;   // \"V article A page 3\"\n"
       "  std::string_view kind;    // framed, text page, empty page, picture page, advert, "
       "notice, intro,\n"
       "                            // clear, reset\n"
       "  std::string_view source;  // the file under issue/, empty when built in\n"
       "  bool placeholder;         // made up for a missing file\n"
       "  Screen screen;\n"
       "};\n\n";
  h += "struct IndexedUnit {\n"
       "  const ContentUnit* unit;\n"
       "  std::span<const IndexedScreen> screens;  // in the order of the unit's data\n"
       "  bool complete;                           // no placeholders\n"
       "};\n\n";
  h += "// The units in AllUnits() order.\nstd::span<const IndexedUnit> IssueIndex();\n\n";
  h += "}  // namespace content\n";
  return h;
}

// Used both where the array is defined and where IndexSource declares it, so that the two names
// agree.
std::string IndexArrayName(const UnitPlan& plan) {
  return "kScreens_" + plan.fileStem;
}

// A unit's Screens as arrays: the exported ones by their symbols, the rest in the unnamed
// namespace, each named for what it is.
struct UnitArrays {
  std::string named;  // exported arrays, outside the unnamed namespace
  std::string local;
  // Screens are identified by address, so the CompiledUnit must stay in place, with its vectors
  // unchanged, for as long as the names are looked up.
  std::vector<std::pair<const CompiledScreen*, std::string>> names;

  // The symbol decides the linkage. An exported array is written as plain const, which alone would
  // be internal to its file; the extern declaration in content/units.h, included by the generated
  // source, makes it visible to others.
  void Define(const CompiledScreen& screen, const std::string& name) {
    std::string& into = screen.symbol.empty() ? local : named;
    into += '\n';
    into += Comment(screen.title + (screen.source.empty() ? "" : " (" + screen.source + ")") +
                    (screen.placeholder ? ": PLACEHOLDER" : ""));
    into += (screen.symbol.empty() ? "constexpr char " : "const char ") + name + "[] =\n";
    into += CppStringLiteral(screen.bytes, "    ") + ";\n";
    names.emplace_back(&screen, name);
  }
  std::string Of(const CompiledScreen& screen) const {
    for (const auto& [ptr, name] : names) {
      if (ptr == &screen) return name;
    }
    // A screen that was not passed to Define becomes a null pointer in the generated table, with
    // no error here.
    return "nullptr";
  }
};

UnitArrays DefineScreens(const CompiledUnit& unit) {
  UnitArrays arrays;
  if (unit.menu) arrays.Define(*unit.menu, unit.menu->symbol.empty() ? "kMenu" : unit.menu->symbol);
  for (const CompiledArticle& a : unit.articles) {
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
      // The third page of item a becomes kPageA3.
      arrays.Define(a.pages[p], "kPage" + ItemName(a.item) + std::to_string(p + 1));
    }
  }
  for (const CompiledArticle& a : unit.uncounted) {
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
      arrays.Define(a.pages[p], "kPicture" + std::to_string(p + 1));
    }
  }
  for (std::size_t o = 0; o < unit.others.size(); ++o) {
    const CompiledScreen& other = unit.others[o];
    arrays.Define(other, other.symbol.empty() ? "kOther" + std::to_string(o + 1) : other.symbol);
  }
  for (std::size_t c = 0; c < unit.clears.size(); ++c) {
    arrays.Define(unit.clears[c], "kClear" + std::to_string(c + 1));
  }
  return arrays;
}

// "constexpr Screen kName[] = {a, b, };" on one line, or "" and "{}" for no Screens.
std::string ScreenTable(const std::string& name, const std::vector<const CompiledScreen*>& screens,
                        const UnitArrays& arrays, std::string& span) {
  // `span` receives the text that initialises a span over the table. With no screens no array is
  // written, since C++ has no arrays of length zero.
  span = "{}";
  if (screens.empty()) return "";
  span = name;
  std::string table = "constexpr Screen " + name + "[] = {";
  for (const CompiledScreen* s : screens) table += arrays.Of(*s) + ", ";
  return table + "};\n";
}

// The page tables, the Articles and the unit's spans; `unitFields` gets the unit's initialiser.
std::string PageTables(const CompiledUnit& unit, const UnitArrays& arrays,
                       std::string& unitFields) {
  std::string tables;
  for (const CompiledArticle& a : unit.articles) {
    tables += "constexpr Screen kTable" + ItemName(a.item) + "[] = {";
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
      // Starts a new line after every six names.
      tables += (p % 6 == 0 ? "\n    " : " ") + arrays.Of(a.pages[p]) + ",";
    }
    tables += "\n};\n";
  }
  std::string articles = "{}", uncounted = "{}", others, clears;
  for (std::size_t t = 0; t < unit.uncounted.size(); ++t) {
    std::vector<const CompiledScreen*> pages;
    for (const CompiledScreen& p : unit.uncounted[t].pages) pages.push_back(&p);
    // The span text is not needed here, because the kUncounted rows below name the picture tables
    // themselves.
    std::string ignored;
    tables += ScreenTable("kPictureTable" + std::to_string(t + 1), pages, arrays, ignored);
  }
  if (!unit.articles.empty()) {
    tables += "constexpr Article kArticles[] = {\n";
    for (const CompiledArticle& a : unit.articles) {
      // An item a with three pages gives {kTableA, 3}. The rows follow unit.articles, and
      // ItemTable indexes kArticles in that same order.
      tables += "    {kTable" + ItemName(a.item) + ", " + std::to_string(a.pages.size()) + "},\n";
    }
    tables += "};\n";
    articles = "kArticles";
  }
  if (!unit.uncounted.empty()) {
    tables += "constexpr PageTable kUncounted[] = {";
    for (std::size_t t = 0; t < unit.uncounted.size(); ++t) {
      tables += "PageTable(kPictureTable" + std::to_string(t + 1) + "), ";
    }
    tables += "};\n";
    uncounted = "kUncounted";
  }
  std::vector<const CompiledScreen*> otherScreens, clearScreens;
  for (const CompiledScreen& o : unit.others) otherScreens.push_back(&o);
  for (const CompiledScreen& c : unit.clears) clearScreens.push_back(&c);
  tables += ScreenTable("kOthers", otherScreens, arrays, others);
  tables += ScreenTable("kClears", clearScreens, arrays, clears);
  // These values initialise the ContentUnit by position, after the name that UnitSource puts in
  // front, so their order must match its fields.
  unitFields = (unit.menu ? arrays.Of(*unit.menu) : "nullptr") + ", " + articles + ", " +
               uncounted + ", " + others + ", " + clears;
  return tables;
}

// The reader's table of one unit's items: a menu's MenuItem rows, or Page One's sections.
// Every row points at what it opens; `exported` gets what the unit offers the rest.
std::string ItemTable(const CompiledIssue& issue, const CompiledUnit& unit,
                      const UnitArrays& arrays, std::string& exported) {
  const UnitPlan& plan = *unit.plan;
  // A picture unit has no rows of items; what it exports is a single Article over its first
  // picture table.
  if (plan.picturePages > 0) {
    exported = "constinit const Article " + plan.tableSymbol + "{PageTable(kPictureTable1), " +
               std::to_string(plan.picturePages) + "};\n";
    return "";
  }
  if (plan.items.empty()) return "";
  // Page One is recognised by its missing table symbol. Its rows are Sections with a letter, a
  // menu and an Article, while a menu's rows carry an action and four pointers.
  const bool pageOne = plan.tableSymbol.empty();
  std::string table =
      pageOne ? "constexpr Section kSections[] = {\n" : "constexpr MenuItem kItems[] = {\n";
  for (const ItemPlan& item : plan.items) {
    std::string letter = "' ', ";
    // Replaces the blank between the quotes, so item a gives 'a' followed by a comma.
    letter[1] = item.letter;
    const std::string& other = issue.units[item.index].plan->tableSymbol;
    // item.index counts into a different list for each kind: the articles and clears of this unit
    // for an article, its other screens for a screen, and the units of the issue for a menu or
    // pictures.
    switch (item.kind) {
      case ItemKind::kArticle:
        // The article and its clear screen share one index, so unit.clears must run parallel to
        // unit.articles.
        table += "    {" + letter + "ItemAction::OpenArticle, &kArticles[" +
                 std::to_string(item.index) + "], " + arrays.Of(unit.clears[item.index]) +
                 ", nullptr, nullptr},\n";
        break;
      case ItemKind::kScreen:
        table += "    {" + letter + "ItemAction::ShowScreen, nullptr, nullptr, " +
                 arrays.Of(unit.others[item.index]) + ", nullptr},\n";
        break;
      case ItemKind::kMenu:
        table += pageOne
                     ? "    {" + letter + "&" + other + ", nullptr},\n"
                     : "    {" + letter + "ItemAction::RunSubMenu, nullptr, nullptr, nullptr, &" +
                           other + "},\n";
        break;
      case ItemKind::kPictures:
        table += "    {" + letter + "nullptr, &" + other + "},\n";
        break;
    }
  }
  table += "};\n";
  // This text goes outside the unnamed namespace so that other files can link to it, but into the
  // same source, where kSections and kItems are still visible.
  exported = pageOne ? "std::span<const Section> PageOneSections() { return kSections; }\n"
                     : "constinit const Menu " + plan.tableSymbol + "{" + arrays.Of(*unit.menu) +
                           ", kItems};\n";
  return table;
}

// The index of the unit's Screens, for tools and tests.
std::string ScreenIndex(const CompiledUnit& unit, const UnitArrays& arrays) {
  // The names are found by address, so Screens() has to return pointers to the very objects
  // DefineScreens went through.
  const std::vector<const CompiledScreen*> screens = unit.Screens();
  const std::string array = IndexArrayName(*unit.plan) + "[" + std::to_string(screens.size()) + "]";
  std::string index = "\nnamespace index_detail {\n";
  // A const array at namespace scope is internal by default. Declaring it extern first lets
  // content/issue_index.cpp refer to it.
  index += "extern const IndexedScreen " + array + ";\n";
  index += "const IndexedScreen " + array + " = {\n";
  for (const CompiledScreen* screen : screens) {
    index += "    {" + Quote(screen->key) + ", " + Quote(screen->title) + ", " +
             Quote(ScreenKindName(screen->kind)) + ", " + Quote(screen->source) + ", " +
             (screen->placeholder ? "true" : "false") + ", " + arrays.Of(*screen) + "},\n";
  }
  return index + "};\n}  // namespace index_detail\n";
}

// One unit's .cpp: the Screens, its tables, the reader's items and the unit.
std::string UnitSource(const CompiledIssue& issue, const CompiledUnit& unit) {
  const UnitPlan& plan = *unit.plan;
  // The arrays come first, since the tables, items and index all ask them for names. PageTables
  // must also run before the unit is written, because it fills unitFields.
  const UnitArrays arrays = DefineScreens(unit);
  std::string unitFields, exported;
  const std::string tables = PageTables(unit, arrays, unitFields);
  const std::string items = ItemTable(issue, unit, arrays, exported);
  std::string s = kGeneratedNotice;
  s += "// Unit " + plan.name + ": " + std::to_string(unit.Bytes()) + " bytes.\n";
  s += "#include \"content/issue_index.h\"\n#include \"content/units.h\"\n\nnamespace content {\n";
  s += arrays.named;
  s += "\nnamespace {\n" + arrays.local;
  // The items follow the tables because their rows take addresses within kArticles.
  s += "\n" + tables + (items.empty() ? "" : "\n" + items);
  s += "\n}  // namespace\n\n";
  s += "constinit const ContentUnit " + plan.symbol + "{" + Quote(plan.name) + ", " + unitFields +
       "};\n";
  s += exported;
  s += ScreenIndex(unit, arrays);
  s += "\n}  // namespace content\n";
  return s;
}

// Links the separate unit sources into one index: it declares each unit's screen array and writes
// two lists, both in the order of issue.units, so AllUnits() and IssueIndex() run in step.
std::string IndexSource(const CompiledIssue& issue) {
  std::string s = kGeneratedNotice;
  s +=
      "#include \"content/issue_index.h\"\n#include \"content/units.h\"\n\nnamespace content {\n\n";
  s += "namespace index_detail {\n";
  for (const CompiledUnit& unit : issue.units) {
    // The size is part of the declaration because a std::span cannot be made from an array of
    // unknown length. It comes from Screens(), as it does in ScreenIndex, so both declarations
    // agree.
    s += "extern const IndexedScreen " + IndexArrayName(*unit.plan) + "[" +
         std::to_string(unit.Screens().size()) + "];\n";
  }
  s += "}  // namespace index_detail\n\nnamespace {\n\n";
  s += "constexpr const ContentUnit* kAllUnits[] = {\n";
  for (const CompiledUnit& unit : issue.units) s += "    &" + unit.plan->symbol + ",\n";
  s += "};\n\nconstexpr IndexedUnit kIssueIndex[] = {\n";
  for (const CompiledUnit& unit : issue.units) {
    s += "    {&" + unit.plan->symbol + ", index_detail::" + IndexArrayName(*unit.plan) + ", " +
         (unit.Complete() ? "true" : "false") + "},\n";
  }
  s += "};\n\n}  // namespace\n\n";
  s += "std::span<const ContentUnit* const> AllUnits() { return kAllUnits; }\n\n";
  s += "std::span<const IndexedUnit> IssueIndex() { return kIssueIndex; }\n\n";
  s += "}  // namespace content\n";
  return s;
}

}  // namespace

// Only returns the texts; nothing is written to disk here. `draft` affects nothing but the
// kDraftContent constant in the index header.
std::vector<GeneratedFile> GenerateSources(const CompiledIssue& issue, bool draft) {
  std::vector<GeneratedFile> files;
  files.push_back({"content/units.h", UnitsHeader(issue)});
  files.push_back({"content/issue_index.h", IndexHeader(draft)});
  for (const CompiledUnit& unit : issue.units) {
    // Each unit needs a fileStem of its own, since it names both the source file and the unit's
    // index array.
    files.push_back({"content/unit_" + unit.plan->fileStem + ".cpp", UnitSource(issue, unit)});
  }
  files.push_back({"content/issue_index.cpp", IndexSource(issue)});
  files.push_back({"content/shell_texts.h", ShellTextsHeader(issue.texts)});
  return files;
}

}  // namespace qwc
