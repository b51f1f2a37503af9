/*
 * Turns an issue folder into a CompiledIssue. The catalogue is read into a plan first, then each
 * planned unit is compiled to Screens (menu, articles, pictures, others, clear-screen texts) and
 * after the units the program's own texts. Problems go to one shared Diagnostics and work carries
 * on past them, so a single run can report many; a missing file becomes a placeholder in a draft
 * build and an error otherwise. The result is handed over only if the error count has not risen,
 * so the steps in between may return partial units. Units point into the plan, which therefore has
 * to be in its final place before the first unit is compiled.
 */
#include "compiler/issue.h"

#include <algorithm>
#include <sstream>

#include "compiler/art.h"
#include "compiler/emit.h"
#include "compiler/encoding.h"
#include "compiler/source_file.h"
#include "compiler/text.h"
#include "compiler/utf8.h"

namespace qwc {

// Adds up what kUnitLimit is compared with. An article of 3 pages costs its Screens' bytes, one
// NUL for each, and 4 * 3 + 2 = 14 for its page table and count; an uncounted article of 3 pages
// has no count and costs 12.
std::size_t CompiledUnit::Bytes() const {
  std::size_t total = 0;
  for (const CompiledScreen* s : Screens()) total += s->bytes.size() + 1;
  for (const CompiledArticle& a : articles) total += 4 * a.pages.size() + 2;
  for (const CompiledArticle& a : uncounted) total += 4 * a.pages.size();
  return total;
}

// The pointers refer to Screens held inside this unit, so they are good only until the unit is
// moved or one of its vectors changes.
std::vector<const CompiledScreen*> CompiledUnit::Screens() const {
  std::vector<const CompiledScreen*> out;
  if (menu) out.push_back(&*menu);
  for (const CompiledArticle& a : articles) {
    for (const CompiledScreen& p : a.pages) out.push_back(&p);
  }
  for (const CompiledArticle& a : uncounted) {
    for (const CompiledScreen& p : a.pages) out.push_back(&p);
  }
  for (const CompiledScreen& s : others) out.push_back(&s);
  for (const CompiledScreen& s : clears) out.push_back(&s);
  return out;
}

bool CompiledUnit::Complete() const {
  for (const CompiledScreen* s : Screens()) {
    if (s->placeholder) return false;
  }
  return true;
}

namespace {

// Changes only a to z and does not depend on the locale; other bytes pass through as they are.
char Upper(char c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

class IssueCompiler {
 public:
  IssueCompiler(const std::filesystem::path& issue, const CompileOptions& options, Diagnostics& d)
      : issue_(issue), options_(options), d_(d) {}

  std::optional<CompiledIssue> Run() {
    // The caller's Diagnostics may already hold errors, so only those added from here on void the
    // result.
    const std::size_t errorsAtStart = d_.Count();
    std::optional<IssuePlan> plan = ReadCatalogue(issue_, d_);
    if (!plan) return std::nullopt;
    CompiledIssue out;
    // The plan moves to its shared, constant home before any unit is compiled: Unit() stores the
    // address of its UnitPlan, which would dangle if the plan moved afterwards.
    out.plan = std::make_shared<const IssuePlan>(std::move(*plan));
    for (const UnitPlan& unit : out.plan->units) out.units.push_back(Unit(unit));
    for (const ShellTextPlan& text : kShellTexts) out.texts.push_back(ShellText(text));
    // Tested only after all units and texts are done, so a fault in one unit does not hide those
    // in the next.
    if (d_.Count() != errorsAtStart) return std::nullopt;
    return out;
  }

 private:
  std::string Shown(const std::string& relative) const { return (issue_ / relative).string(); }

  // The file's text, or nothing when it does not exist (reported unless drafting) or is no
  // file the compiler takes (always reported).
  std::optional<std::string> Read(const std::string& relative, const std::string& title) {
    SourceFile file = ReadSourceFile(issue_ / relative);
    if (file.read) return std::move(file.text);
    if (!file.missing || !options_.draft) d_.Error(SourceRef{Shown(relative), title}, file.problem);
    return std::nullopt;
  }

  CompiledUnit Unit(const UnitPlan& plan);
  CompiledText ShellText(const ShellTextPlan& plan);
  std::optional<CompiledScreen> ArtFile(const std::string& relative, ArtKind kind,
                                        const std::string& key, const std::string& title,
                                        int placeholderEnd, const UnitPlan* menuOf = nullptr);
  void CheckMenuShowsItems(const Art& art, const UnitPlan& unit, const SourceRef& source);
  CompiledArticle TextArticle(const UnitPlan& unit, const ArticlePlan& article);
  std::optional<std::vector<TextPage>> ArticlePages(const ArticlePlan& plan,
                                                    const std::string& relative,
                                                    const std::string& title, bool& placeholder);
  CompiledArticle Pictures(const UnitPlan& plan);
  void Others(const UnitPlan& plan, CompiledUnit& unit);
  void CheckShortPages(const UnitPlan& plan, const CompiledUnit& unit);
  std::string NoticeBytes(const std::string& relative, const std::string& title, bool& placeholder);

  std::filesystem::path issue_;
  CompileOptions options_;
  // Held by reference: the caller's object collects the messages and has to outlive the compiler.
  Diagnostics& d_;
};

// A placeholder art: the Screen's name and file in the middle of an otherwise empty screen.
Art PlaceholderArt(ArtKind kind, int end, const std::string& title, const std::string& file) {
  Art art = BlankArt(kind, end);
  const std::string lines[2] = {"[" + title + "]", "(" + file + " is not written yet)"};
  for (int i = 0; i < 2; ++i) {
    const std::string& line = lines[i];
    // Centres the line: 20 characters on an 80-column screen start in column (80 - 20) / 2 + 1 =
    // 31. For a line wider than the screen the sum falls below 1, so it is held at column 1, and
    // the loop below cuts the text after column 79.
    const int column = std::max(1, (console::kColumns - static_cast<int>(line.size())) / 2 + 1);
    for (std::size_t k = 0; k < line.size() && column + static_cast<int>(k) <= 79; ++k) {
      art.At(11 + i, column + static_cast<int>(k)).glyph = static_cast<std::uint8_t>(line[k]);
    }
  }
  if (kind == ArtKind::kIntro) {  // the intro's double frame, so its drawing order has a frame
    for (int c = 1; c <= console::kColumns; ++c) art.At(1, c).glyph = art.At(23, c).glyph = 0xCD;
    for (int r = 1; r <= 23; ++r) art.At(r, 1).glyph = art.At(r, 80).glyph = 0xBA;
    // The corners come last because both loops above have written their straight pieces into them.
    art.At(1, 1).glyph = 0xC9, art.At(1, 80).glyph = 0xBB;
    art.At(23, 1).glyph = 0xC8, art.At(23, 80).glyph = 0xBC;
  }
  return art;
}

// Reads, parses and compiles one art file, with nothing as the result if a step fails. A file that
// exists but does not parse gives no placeholder, even in a draft. A file that Read refuses does
// get one in a draft, but its error is already counted, so Run still returns nothing.
std::optional<CompiledScreen> IssueCompiler::ArtFile(const std::string& relative, ArtKind kind,
                                                     const std::string& key,
                                                     const std::string& title, int placeholderEnd,
                                                     const UnitPlan* menuOf) {
  const SourceRef source{Shown(relative), title};
  CompiledScreen screen;
  screen.key = key;
  screen.title = title;
  screen.source = relative;
  screen.kind = RulesOf(kind).screen;
  std::optional<Art> art;
  if (std::optional<std::string> text = Read(relative, title)) {
    art = ParseArt(*text, kind, source, d_);
    // Only a menu read from its file is checked; a placeholder menu shows just its title and file
    // name and would fail for its items.
    if (art && menuOf != nullptr) CheckMenuShowsItems(*art, *menuOf, source);
  } else if (options_.draft) {
    const ArtRules& rules = RulesOf(kind);
    // Callers pass one usual end row, and the clamp brings it into the range this kind of art
    // allows.
    art = PlaceholderArt(kind, std::clamp(placeholderEnd, rules.lowestEnd, rules.highestEnd), title,
                         relative);
    screen.placeholder = true;
  }
  if (!art) return std::nullopt;
  // Placeholders take the same path as real art, so their bytes come from the same drawing code.
  std::optional<std::string> bytes = CompileArt(*art, source, d_);
  if (!bytes) return std::nullopt;
  screen.bytes = std::move(*bytes);
  return screen;
}

// The text in code page 437, or nothing when a character has no form there.
std::optional<std::string> ScreenText(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const Decoded decoded = DecodeUtf8(utf8, at);
    // A length of 0 marks bytes that do not decode. It has to end the loop here, since `at` would
    // otherwise never advance.
    const std::optional<std::uint8_t> glyph =
        decoded.length == 0 ? std::nullopt : ScreenGlyph(decoded.character);
    if (!glyph) return std::nullopt;
    out += static_cast<char>(*glyph);
    at += decoded.length;
  }
  return out;
}

// The ways a menu row may show an item: "<C> Title", or the title with the first C in it
// marked, as Page One shows its sections ("<E>ditor's Corner", "Sablecove <N>ews").
std::vector<std::string> ShownForms(char letter, const std::string& title) {
  // For 'C' and "Editor's Corner" the forms are "<C> Editor's Corner" and, with the letter found
  // at index 9, "Editor's <C>orner". The search is case-sensitive; a title without the letter has
  // only the first form.
  const std::string marked = std::string("<") + letter + ">";
  std::vector<std::string> forms = {marked + " " + title};
  const std::size_t at = title.find(letter);
  if (at != std::string::npos) forms.push_back(title.substr(0, at) + marked + title.substr(at + 1));
  return forms;
}

std::string ShortLinePlaceholder() {
  // The dots fill the line up to the 63 characters IsShortLinePage asks for, so a made-up page
  // passes the same rule as a written one.
  std::string line = "[a short page, not written yet]";
  line.resize(63, '.');
  return std::string(kClearScreen) + "\n\n" + line + "\n";
}

bool IsShortLinePage(std::string_view bytes) {
  // 6 bytes of clear-screen and line feeds, 63 of text and the final line feed make 70. The size
  // is tested first, so back() is never called on an empty page.
  if (bytes.size() != 70 || bytes.substr(0, 6) != "\x1b[2J\n\n" || bytes.back() != '\n') {
    return false;
  }
  // A line feed among these 63 bytes would mean several shorter lines that happen to add up to the
  // right size.
  return bytes.substr(6, 63).find('\n') == std::string_view::npos;
}

// Every item the index lists on the menu is on its Screen: an index line no menu shows would
// open something the reader cannot know is there.
void IssueCompiler::CheckMenuShowsItems(const Art& art, const UnitPlan& unit,
                                        const SourceRef& source) {
  // The Screen is turned into one string per row, in code page 437 like the converted titles
  // below. An item has to stand whole within one row, at any column.
  std::vector<std::string> rows;
  for (int row = 1; row <= console::kRows; ++row) {
    std::string text;
    for (int column = 1; column <= console::kColumns; ++column) {
      text += static_cast<char>(art.At(row, column).glyph);
    }
    rows.push_back(text);
  }
  for (const ItemPlan& item : unit.items) {
    if (item.title.empty()) continue;  // not on the menu Screen
    const std::optional<std::string> title = ScreenText(item.title);
    bool shown = false;
    for (const std::string& form : ShownForms(item.letter, title.value_or(""))) {
      for (const std::string& row : rows) shown = shown || row.find(form) != std::string::npos;
    }
    if (!shown) {
      d_.Error(source, "the menu does not show item " + std::string(1, item.letter) + " \"" +
                           item.title + "\" of " + unit.indexFile + " line " +
                           std::to_string(item.line) + " (as \"<" + item.letter + "> " +
                           item.title + "\")");
    }
  }
}

// What is wrong with a page for the form its Article's index line gives it, if anything.
std::optional<std::string> PageRuleProblem(PageRule rule, const std::string& bytes) {
  // A page that holds the clear-screen sequence alone counts as empty.
  const bool empty = bytes == kClearScreen;
  switch (rule) {
    case PageRule::kText:
      if (!empty) return std::nullopt;
      return "the page is empty; only the last page of an Article marked last-page-empty is";
    case PageRule::kEmpty:
      if (empty) return std::nullopt;
      return "this page is an empty page: the form feed line and nothing after it";
    case PageRule::kNotice:
      if (bytes == kNoticeText) return std::nullopt;
      return "the page must hold exactly the \"Not this month!\" notice";
    case PageRule::kShortLine:
      if (IsShortLinePage(bytes)) return std::nullopt;
      return "the page must be two empty lines and one line of 63 characters (" +
             std::to_string(bytes.size()) + " bytes instead of 70)";
  }
  // Reached only by a value that is none of the cases above, each of which returns.
  return std::nullopt;
}

// The pages of a text Article as its file gives them, or made up in a draft build.
std::optional<std::vector<TextPage>> IssueCompiler::ArticlePages(const ArticlePlan& plan,
                                                                 const std::string& relative,
                                                                 const std::string& title,
                                                                 bool& placeholder) {
  const SourceRef source{Shown(relative), title};
  // Cleared first, so the caller sees true only when the pages were made up here.
  placeholder = false;
  if (std::optional<std::string> text = Read(relative, title)) {
    std::optional<std::vector<TextPage>> pages =
        ParseArticle(*text, source, d_, plan.wide ? kWideLineLength : kMaxLineLength);
    // The count must agree with the plan because TextArticle indexes the pages from 1 to
    // plan.pages; a shorter list would be read past its end.
    if (pages && static_cast<int>(pages->size()) != plan.pages) {
      d_.Error(source, "the file has " + std::to_string(pages->size()) + " page" +
                           (pages->size() == 1 ? "" : "s") + "; the Article has " +
                           std::to_string(plan.pages));
      return std::nullopt;
    }
    return pages;
  }
  // Reached only when Read gave no text. A file that was read but did not parse has already
  // returned above and is not replaced by placeholders.
  if (!options_.draft) return std::nullopt;
  placeholder = true;
  std::vector<TextPage> pages;
  for (int p = 1; p <= plan.pages; ++p) {
    TextPage page;
    // Each made-up page takes the form its rule demands, since TextArticle puts placeholders
    // through the same checks as written pages.
    switch (plan.Rule(p)) {
      case PageRule::kText:
        page.bytes = std::string(kClearScreen) + "[" + title + ", page " + std::to_string(p) +
                     " of " + std::to_string(plan.pages) + ": " + relative +
                     " is not written yet]\n";
        break;
      case PageRule::kEmpty:
        page.bytes = kClearScreen;
        break;
      case PageRule::kNotice:
        page.bytes = kNoticeText;
        break;
      case PageRule::kShortLine:
        page.bytes = ShortLinePlaceholder();
        break;
    }
    pages.push_back(page);
  }
  return pages;
}

// Compiles the pages of one Article, from a file named after its item letter: item 'a' is read
// from a.txt in the unit's folder and shown in messages as "V article A" for a unit named V.
CompiledArticle IssueCompiler::TextArticle(const UnitPlan& unit, const ArticlePlan& plan) {
  CompiledArticle article;
  article.item = plan.item;
  const std::string relative = unit.folder + "/" + std::string(1, plan.item) + ".txt";
  const std::string title = unit.name + " article " + std::string(1, Upper(plan.item));
  bool placeholder = false;
  const std::optional<std::vector<TextPage>> pages =
      ArticlePages(plan, relative, title, placeholder);
  // An Article without pages is still returned, so that the unit keeps one entry per planned
  // Article. CheckShortPages pairs the two lists by index.
  if (!pages) return article;
  for (int p = 1; p <= plan.pages; ++p) {
    const TextPage& page = (*pages)[static_cast<std::size_t>(p - 1)];
    const SourceRef pageSource{Shown(relative), title + " page " + std::to_string(p)};
    // Reported without leaving the loop, so the page also gets the general text check and later
    // pages are still looked at.
    if (std::optional<std::string> problem = PageRuleProblem(plan.Rule(p), page.bytes)) {
      d_.Error(pageSource, page.firstLine, 0, *problem);
    }
    if (!CheckTextPage(page.bytes, pageSource, d_)) continue;
    CompiledScreen screen;
    screen.key = std::string(1, plan.item) + " " + std::to_string(p);
    screen.title = pageSource.screen;
    // The kind follows from the bytes, not from the rule the index line gives the page.
    screen.kind = page.bytes == kClearScreen ? ScreenKind::kEmptyPage : ScreenKind::kTextPage;
    screen.source = relative;
    screen.placeholder = placeholder;
    screen.bytes = page.bytes;
    article.pages.push_back(std::move(screen));
  }
  return article;
}

// Returns the notice's bytes, or an empty string when there is no usable notice; Others takes the
// empty string to mean that no Screen is stored.
std::string IssueCompiler::NoticeBytes(const std::string& relative, const std::string& title,
                                       bool& placeholder) {
  const SourceRef source{Shown(relative), title};
  placeholder = false;
  std::optional<std::string> text = Read(relative, title);
  if (!text) {
    placeholder = options_.draft;
    return options_.draft ? std::string(kNoticeText) : std::string();
  }
  std::optional<std::vector<TextPage>> pages = ParseArticle(*text, source, d_);
  if (!pages) return "";
  if (pages->size() != 1) {
    d_.Error(source, "the notice is one page");
    return "";
  }
  const TextPage& page = pages->front();
  if (!CheckTextPage(page.bytes, source, d_)) return "";
  // Three short lines separated by empty lines: the cursor ends in row 6, column 1.
  console::ScreenModel model;
  console::ResetModel(model);
  console::Interpret(model, page.bytes);
  // Three texts and two empty lines make 5 lines, and five line feeds from row 1 leave the cursor
  // in row 6. This comes before the exact comparison so that a notice of the wrong shape gets a
  // message about its shape.
  if (page.lines != 5 || model.row != 6 || model.column != 1) {
    d_.Error(source, "a notice is three short lines separated by empty lines");
    return "";
  }
  if (page.bytes != kNoticeText) {
    d_.Error(source, 1, 0, "the notice must be exactly the \"Not this month!\" text");
    return "";
  }
  return page.bytes;
}

// Collects the numbered art files 1.art, 2.art and so on as the pages of one article. A page that
// fails is left out, its key being its number in the plan. The item letter keeps its default, as
// pictures have none.
CompiledArticle IssueCompiler::Pictures(const UnitPlan& plan) {
  CompiledArticle pictures;
  for (int p = 1; p <= plan.picturePages; ++p) {
    const std::string relative = plan.folder + "/" + std::to_string(p) + ".art";
    auto page = ArtFile(relative, ArtKind::kPicture, std::to_string(p),
                        plan.name + " picture page " + std::to_string(p), 23);
    if (page) pictures.pages.push_back(std::move(*page));
  }
  return pictures;
}

void IssueCompiler::Others(const UnitPlan& plan, CompiledUnit& unit) {
  // Notices: one source, a separate Screen each time.
  std::optional<std::string> notice;
  // Kept outside the loop with the notice, because each Screen made from the same text needs the
  // same flag.
  bool noticePlaceholder = false;
  for (const OtherScreenPlan& other : plan.others) {
    std::optional<CompiledScreen> screen;
    switch (other.kind) {
      case OtherKind::kArt:
        screen = ArtFile(other.file, other.artKind, other.key, other.title, 23);
        break;
      case OtherKind::kNotice:
        // The optional tells "not read yet" from "read and refused", which is an empty string. The
        // file is thus read once, through the first notice entry, and its errors are reported once
        // however many notices the unit has.
        if (!notice) notice = NoticeBytes(other.file, plan.name + " notice", noticePlaceholder);
        if (!notice->empty()) {
          // The values follow the order of CompiledScreen's fields; a field added or moved there
          // has to be matched here and in the reset case below.
          screen = CompiledScreen{other.key,  other.title,       ScreenKind::kNotice,
                                  other.file, noticePlaceholder, *notice,
                                  ""};
        }
        break;
      case OtherKind::kReset:
        screen = CompiledScreen{other.key,
                                plan.name + " " + other.title,
                                ScreenKind::kReset,
                                "",
                                false,
                                std::string(kResetSequence),
                                ""};
        break;
    }
    // Art or a notice that failed stores nothing; the symbol may be set only once a Screen exists.
    if (!screen) continue;
    screen->symbol = other.symbol;
    unit.others.push_back(std::move(*screen));
  }
}

// Short pages: one text, stored once for each.
void IssueCompiler::CheckShortPages(const UnitPlan& plan, const CompiledUnit& unit) {
  // The page the others are compared with. It points into the unit's own articles, which do not
  // change during the check.
  const CompiledScreen* first = nullptr;
  for (std::size_t a = 0; a < unit.articles.size(); ++a) {
    const CompiledArticle& article = unit.articles[a];
    for (std::size_t p = 0; p < article.pages.size(); ++p) {
      const CompiledScreen& page = article.pages[p];
      // Articles match the plan by index and rules count pages from 1, hence the + 1.
      if (plan.articles[a].Rule(static_cast<int>(p) + 1) != PageRule::kShortLine) continue;
      // A placeholder on either side is not compared, since its made-up line says nothing about
      // the real text.
      if (first != nullptr && page.bytes != first->bytes && !page.placeholder &&
          !first->placeholder) {
        d_.Error(SourceRef{Shown(page.source), page.title},
                 "the page must be the same text as " + first->title + " (" + first->source + ")");
      }
      // A placeholder holds the place only until the next short page. With a placeholder, then
      // text X, then text Y, X becomes the reference without a comparison and Y is reported as
      // different from X.
      if (first == nullptr || first->placeholder) first = &page;
    }
  }
}

// Compiles one of the program's own texts. The result keeps the address of `plan`, so it must be
// given an entry that lives on, as Run does with those of kShellTexts.
CompiledText IssueCompiler::ShellText(const ShellTextPlan& plan) {
  const std::string relative(plan.file);
  // Drops the first letter of the symbol: "kPagePrompt" is shown as "PagePrompt".
  const std::string title(plan.symbol.substr(1));  // "PagePrompt"
  CompiledText text{&plan, "", false};
  if (std::optional<std::string> utf8 = Read(relative, title)) {
    // A text that does not compile is kept with empty bytes, so the list still has one entry for
    // each in kShellTexts.
    text.bytes = CompileShellText(*utf8, plan, SourceRef{Shown(relative), title}, d_).value_or("");
  } else if (options_.draft) {
    text.bytes = PlaceholderText(plan);
    text.placeholder = true;
  }
  return text;
}

// Builds one unit in the order its checks need: short pages are compared once the articles are in,
// and the size is taken last, when every Screen has been added. `plan` must be the entry inside
// the shared IssuePlan, since its address is stored.
CompiledUnit IssueCompiler::Unit(const UnitPlan& plan) {
  CompiledUnit unit;
  unit.plan = &plan;
  if (!plan.menuFile.empty()) {
    // Passing the plan as the last argument is what turns on the check that the menu shows its
    // items.
    unit.menu = ArtFile(plan.menuFile, ArtKind::kFramed, plan.menuKey, plan.menuTitle, 23, &plan);
    if (unit.menu) unit.menu->symbol = plan.menuSymbol;
  }
  for (const ArticlePlan& article : plan.articles) {
    // Each Article brings a clear-screen text of its own, even if its pages failed. The number is
    // the list's size after the push, so the first is "clear 1".
    unit.articles.push_back(TextArticle(plan, article));
    CompiledScreen clear;
    clear.key = "clear " + std::to_string(unit.articles.size());
    clear.title = plan.name + " clear-screen text " + std::to_string(unit.articles.size());
    clear.kind = ScreenKind::kClear;
    clear.bytes = kClearScreen;
    unit.clears.push_back(clear);
  }
  if (plan.picturePages > 0) unit.uncounted.push_back(Pictures(plan));
  Others(plan, unit);
  CheckShortPages(plan, unit);
  const std::size_t bytes = unit.Bytes();
  // The limit itself is already too much: 65535 bytes pass and 65536 do not. Placeholders count
  // with the bytes they have.
  if (bytes >= kUnitLimit) {
    d_.Error(SourceRef{Shown(plan.folder), "unit " + plan.name},
             "the unit holds " + std::to_string(bytes) + " bytes; a unit must stay under " +
                 std::to_string(kUnitLimit));
  }
  return unit;
}

}  // namespace

std::optional<CompiledIssue> CompileIssue(const std::filesystem::path& issue,
                                          const CompileOptions& options, Diagnostics& d) {
  // The compiler object is gone after this line; the result stays usable because it shares
  // ownership of the plan its units point into.
  return IssueCompiler(issue, options, d).Run();
}

}  // namespace qwc
