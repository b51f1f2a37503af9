#include "compiler/generate.h"

#include <cstdio>

namespace qwc {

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
    if (piece.size() + code.size() > width) flush();
    piece += code;
    if (byte == '\n' && i + 1 < bytes.size()) flush();
  }
  if (!piece.empty() || out.empty()) flush();
  return out;
}

namespace {

std::string Quote(std::string_view s) {
  return CppStringLiteral(s, "", 1000);
}

std::string Comment(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return "// " + text + "\n";
}

std::string ItemName(char item) {
  return std::string(1, static_cast<char>(item - 'a' + 'A'));
}

std::string UnitsHeader() {
  std::string h = kGeneratedNotice;
  h += "// The issue's content units and the Screens the shell and the closing show by name.\n";
  h += "#pragma once\n\n#include <span>\n\n#include \"content/content.h\"\n\nnamespace content "
       "{\n\n";
  h += "extern const ContentUnit kShellUnit, kUnitE, kUnitV, kUnitF, kUnitFA, kUnitS, kUnitB, "
       "kUnitH,\n    kUnitR, kUnitW, kUnitN, kUnitA, kClosingUnit;\n\n";
  h += "// The thirteen units, in the order above.\n";
  h += "std::span<const ContentUnit* const> AllUnits();\n\n";
  h += "extern const char kIntroScreen[], kMastheadScreen[], kPageOneScreen[], "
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

std::string IndexArrayName(const UnitPlan& plan) {
  return "kScreens_" + plan.fileStem;
}

// One unit's .cpp: the Screens, its tables and the unit.
std::string UnitSource(const CompiledUnit& unit) {
  const UnitPlan& plan = *unit.plan;
  std::string s = kGeneratedNotice;
  s += "// Unit " + plan.name + ": " + std::to_string(unit.Bytes()) + " bytes.\n";
  s += "#include \"content/issue_index.h\"\n#include \"content/units.h\"\n\nnamespace content {\n";
  std::string named;  // exported arrays, outside the unnamed namespace
  std::string local = "\nnamespace {\n";
  // The array name of each Screen, for the tables and the index.
  std::vector<std::pair<const CompiledScreen*, std::string>> names;
  const auto define = [&](const CompiledScreen& screen, const std::string& name) {
    std::string& into = screen.symbol.empty() ? local : named;
    into += '\n';
    into += Comment(screen.title + (screen.source.empty() ? "" : " (" + screen.source + ")") +
                    (screen.placeholder ? ": PLACEHOLDER" : ""));
    into += (screen.symbol.empty() ? "constexpr char " : "const char ") + name + "[] =\n";
    into += CppStringLiteral(screen.bytes, "    ") + ";\n";
    names.emplace_back(&screen, name);
  };
  const auto nameOf = [&](const CompiledScreen& screen) {
    return screen.symbol.empty() ? std::string() : screen.symbol;
  };
  if (unit.menu) define(*unit.menu, unit.menu->symbol.empty() ? "kMenu" : unit.menu->symbol);
  for (const CompiledArticle& a : unit.articles) {
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
      define(a.pages[p], "kPage" + ItemName(a.item) + std::to_string(p + 1));
    }
  }
  for (std::size_t t = 0; t < unit.uncounted.size(); ++t) {
    for (std::size_t p = 0; p < unit.uncounted[t].pages.size(); ++p) {
      define(unit.uncounted[t].pages[p], "kPicture" + std::to_string(p + 1));
    }
  }
  for (std::size_t o = 0; o < unit.others.size(); ++o) {
    const CompiledScreen& other = unit.others[o];
    std::string name = nameOf(other);
    if (name.empty()) name = "kOther" + std::to_string(o + 1);
    define(other, name);
  }
  for (std::size_t c = 0; c < unit.clears.size(); ++c) {
    define(unit.clears[c], "kClear" + std::to_string(c + 1));
  }
  const auto arrayOf = [&](const CompiledScreen& screen) {
    for (const auto& [ptr, name] : names) {
      if (ptr == &screen) return name;
    }
    return std::string("nullptr");
  };

  std::string tables;
  for (const CompiledArticle& a : unit.articles) {
    tables += "constexpr Screen kTable" + ItemName(a.item) + "[] = {";
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
      tables += (p % 6 == 0 ? "\n    " : " ") + arrayOf(a.pages[p]) + ",";
    }
    tables += "\n};\n";
  }
  for (std::size_t t = 0; t < unit.uncounted.size(); ++t) {
    tables += "constexpr Screen kPictureTable" + std::to_string(t + 1) + "[] = {";
    for (const CompiledScreen& p : unit.uncounted[t].pages) tables += arrayOf(p) + ", ";
    tables += "};\n";
  }
  std::string articles = "{}";
  if (!unit.articles.empty()) {
    tables += "constexpr Article kArticles[] = {\n";
    for (const CompiledArticle& a : unit.articles) {
      tables += "    {kTable" + ItemName(a.item) + ", " + std::to_string(a.pages.size()) + "},\n";
    }
    tables += "};\n";
    articles = "kArticles";
  }
  std::string uncounted = "{}";
  if (!unit.uncounted.empty()) {
    tables += "constexpr PageTable kUncounted[] = {";
    for (std::size_t t = 0; t < unit.uncounted.size(); ++t) {
      tables += "PageTable(kPictureTable" + std::to_string(t + 1) + "), ";
    }
    tables += "};\n";
    uncounted = "kUncounted";
  }
  std::string others = "{}";
  if (!unit.others.empty()) {
    tables += "constexpr Screen kOthers[] = {";
    for (const CompiledScreen& o : unit.others) tables += arrayOf(o) + ", ";
    tables += "};\n";
    others = "kOthers";
  }
  std::string clears = "{}";
  if (!unit.clears.empty()) {
    tables += "constexpr Screen kClears[] = {";
    for (const CompiledScreen& c : unit.clears) tables += arrayOf(c) + ", ";
    tables += "};\n";
    clears = "kClears";
  }
  // The index of the unit's Screens.
  const std::vector<const CompiledScreen*> screens = unit.Screens();
  std::string index;
  index += "\nnamespace index_detail {\n";
  index += "extern const IndexedScreen " + IndexArrayName(plan) + "[" +
           std::to_string(screens.size()) + "];\n";
  index += "const IndexedScreen " + IndexArrayName(plan) + "[" + std::to_string(screens.size()) +
           "] = {\n";
  for (const CompiledScreen* screen : screens) {
    index += "    {" + Quote(screen->key) + ", " + Quote(screen->title) + ", " +
             Quote(ScreenKindName(screen->kind)) + ", " + Quote(screen->source) + ", " +
             (screen->placeholder ? "true" : "false") + ", " + arrayOf(*screen) + "},\n";
  }
  index += "};\n}  // namespace index_detail\n";

  s += named;
  s += local;
  s += "\n" + tables;
  s += "\n}  // namespace\n\n";
  s += "constinit const ContentUnit " + plan.symbol + "{" + Quote(plan.name) + ", " +
       (unit.menu ? arrayOf(*unit.menu) : "nullptr") + ", " + articles + ", " + uncounted + ", " +
       others + ", " + clears + "};\n";
  s += index;
  s += "\n}  // namespace content\n";
  return s;
}

std::string IndexSource(const CompiledIssue& issue) {
  std::string s = kGeneratedNotice;
  s +=
      "#include \"content/issue_index.h\"\n#include \"content/units.h\"\n\nnamespace content {\n\n";
  s += "namespace index_detail {\n";
  for (const CompiledUnit& unit : issue.units) {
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

std::vector<GeneratedFile> GenerateSources(const CompiledIssue& issue, bool draft) {
  std::vector<GeneratedFile> files;
  files.push_back({"content/units.h", UnitsHeader()});
  files.push_back({"content/issue_index.h", IndexHeader(draft)});
  for (const CompiledUnit& unit : issue.units) {
    files.push_back({"content/unit_" + unit.plan->fileStem + ".cpp", UnitSource(unit)});
  }
  files.push_back({"content/issue_index.cpp", IndexSource(issue)});
  return files;
}

}  // namespace qwc
