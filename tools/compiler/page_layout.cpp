#include "compiler/page_layout.h"

#include <algorithm>
#include <array>
#include <string>

#include "compiler/encoding.h"
#include "console/screen_model.h"

namespace qwc {

namespace {

// One stored line of a page: its text in code page 437 and where it is in the file.
struct PageLine {
  std::string_view text;
  int fileLine = 0;
};

std::vector<PageLine> LinesOf(const TextPage& page) {
  std::vector<PageLine> lines;
  const std::string_view body = std::string_view(page.bytes).substr(kClearScreen.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\n') continue;
    lines.push_back(
        {body.substr(start, i - start), page.firstLine + static_cast<int>(lines.size())});
    start = i + 1;
  }
  return lines;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

int Width(std::string_view line) {
  return static_cast<int>(line.size());  // one byte of code page 437 is one column
}

// A few characters either side of a column, for messages: "...ab|cd...".
std::string Around(std::string_view line, int column) {
  const std::size_t at = static_cast<std::size_t>(column);
  const std::size_t from = at >= 12 ? at - 12 : 0;
  return "\"" + std::string(line.substr(from, at - from)) + "|" + std::string(line.substr(at, 12)) +
         "\"";
}

// "1 row", "2 rows".
std::string Count(int n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string PageName(const SourceRef& source, std::size_t index) {
  return source.screen + " page " + std::to_string(index + 1);
}

// Long lines and lines of exactly 80 columns.
void CheckWraps(const std::vector<PageLine>& lines, const SourceRef& page, Diagnostics& d) {
  for (const PageLine& line : lines) {
    const int width = Width(line.text);
    if (width == kWrapColumn) {
      d.Error(page, line.fileLine, kWrapColumn,
              "the line is exactly 80 columns: the screen wraps it onto a second, empty row and "
              "a saved copy gets a lone carriage return; make it 79 columns or fewer");
    } else if (width > kWrapColumn && line.text[kWrapColumn - 1] != ' ') {
      d.Error(page, line.fileLine, kWrapColumn,
              "the line is " + std::to_string(width) +
                  " columns and the screen wraps it after column 80 inside a word (" +
                  Around(line.text, kWrapColumn) +
                  "); a long line needs a blank in column 80, between two words");
    }
  }
}

// What the page prompt scrolls away must be empty rows at the top of the page.
void CheckScroll(const std::vector<PageLine>& lines, const SourceRef& page, Diagnostics& d) {
  int rows = 0;
  for (const PageLine& line : lines) rows += RowsOfLine(Width(line.text));
  const int scroll = PromptScroll(rows);
  if (scroll == 0) return;
  int blankRows = 0;
  std::size_t firstText = 0;
  while (firstText < lines.size() && IsBlankLine(lines[firstText].text)) {
    blankRows += RowsOfLine(Width(lines[firstText].text));
    ++firstText;
  }
  if (scroll <= blankRows || firstText == lines.size()) return;
  d.Error(page, lines[firstText].fileLine, 0,
          "the page takes " + Count(rows, "row") + ", so the page prompt under it scrolls " +
              Count(scroll, "row") + " off the top of the screen, but only " +
              std::to_string(blankRows) + " of them " + (blankRows == 1 ? "is" : "are") +
              " empty and this line is lost; begin the page with " + Count(scroll, "empty line") +
              " or make it fit in " + Count(rows - scroll, "row"));
}

// The last word of a line, without the punctuation after it.
std::string_view LastWord(std::string_view line) {
  const std::size_t end = line.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  const std::size_t blank = line.rfind(' ', end);
  const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  return line.substr(start, end + 1 - start);
}

bool SameWord(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
    if (c != lower[i]) return false;
  }
  return true;
}

bool IsArticle(std::string_view word) {
  return SameWord(word, "a") || SameWord(word, "an") || SameWord(word, "the");
}

// A line that stops in the middle of a sentence: it ends in a letter, a digit or a comma.
bool EndsMidSentence(std::string_view line) {
  const std::string_view word = LastWord(line);
  if (word.empty()) return false;
  const char last = word.back();
  return last == ',' || (last >= 'a' && last <= 'z') || (last >= '0' && last <= '9');
}

bool EndsSentence(std::string_view word) {
  std::size_t close = word.size();
  while (close > 0 && (word[close - 1] == '"' || word[close - 1] == '\'' || word[close - 1] == ')'))
    --close;
  if (close == 0) return false;
  const char mark = word[close - 1];
  return mark == '.' || mark == '!' || mark == '?';
}

// A line that begins with the last word or two of a sentence: "interest. You reach ...",
// "answers again."
bool BeginsWithLoneWords(std::string_view line) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos || line[at] < 'a' || line[at] > 'z') return false;
  for (int word = 0; word < 2 && at < line.size(); ++word) {
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (EndsSentence(line.substr(at, end - at))) return true;
    at = line.find_first_not_of(' ', end);
    if (at == std::string_view::npos) break;
  }
  return false;
}

bool BeginsLowerCase(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  return start != std::string_view::npos && line[start] >= 'a' && line[start] <= 'z';
}

const PageLine* LastText(const std::vector<PageLine>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!IsBlankLine(it->text)) return &*it;
  }
  return nullptr;
}

const PageLine* FirstText(const std::vector<PageLine>& lines) {
  for (const PageLine& line : lines) {
    if (!IsBlankLine(line.text)) return &line;
  }
  return nullptr;
}

// Where one page ends and the next begins.
void CheckBreak(const std::vector<PageLine>& before, const std::vector<PageLine>& after,
                const SourceRef& page, Diagnostics& d) {
  const PageLine* last = LastText(before);
  const PageLine* first = FirstText(after);
  if (last == nullptr || first == nullptr) return;
  if (IsArticle(LastWord(last->text))) {
    d.Error(page, last->fileLine, 0,
            "the page ends on \"" + std::string(LastWord(last->text)) +
                "\"; break the page at the end of a sentence or paragraph");
  } else if (EndsMidSentence(last->text) && BeginsWithLoneWords(first->text)) {
    d.Error(page, last->fileLine, 0,
            "the page breaks a sentence a word or two before its end; break the page at the end of "
            "a sentence or paragraph");
  } else if (last != &before.back() && EndsMidSentence(last->text) &&
             BeginsLowerCase(first->text)) {
    d.Error(page, before.back().fileLine, 0,
            "an empty line inside a sentence, before the page break: a saved copy shows the "
            "sentence cut by an empty line");
  }
}

// ---------------------------------------------------------------------------------------------
// The page layout rules, each fault excused by a "%% keep <rule>:" line on the page it names.

constexpr std::string_view kRules[] = {"blank-page", "lone-line", "paragraph-break",
                                       "heading-at-foot"};

struct LayoutCheck {
  const std::vector<TextPage>& pages;
  const std::vector<std::vector<PageLine>>& lines;
  const SourceRef& source;
  Diagnostics& d;
  std::vector<std::vector<bool>> used;  // for each page, which of its exceptions excused a fault
};

// A fault of `rule` on page `p`, unless the page carries an exception to it.
void Fault(LayoutCheck& c, std::size_t p, std::string_view rule, int line,
           const std::string& message) {
  const std::vector<LayoutException>& exceptions = c.pages[p].exceptions;
  for (std::size_t e = 0; e < exceptions.size(); ++e) {
    if (exceptions[e].rule != rule) continue;
    c.used[p][e] = true;
    return;
  }
  c.d.Layout(SourceRef{c.source.file, PageName(c.source, p)}, line,
             message + " [" + std::string(rule) + "]");
}

int Indent(std::string_view line) {
  const std::size_t at = line.find_first_not_of(' ');
  return at == std::string_view::npos ? Width(line) : static_cast<int>(at);
}

int Words(std::string_view line) {
  int words = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++words;
  }
  return words;
}

std::string_view Trimmed(std::string_view line) {
  const std::size_t from = line.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  return line.substr(from, line.find_last_not_of(' ') + 1 - from);
}

std::string Quoted(std::string_view line) {
  return "\"" + std::string(Trimmed(line)) + "\"";
}

// "--------" or "========" under a heading.
bool IsUnderline(std::string_view line) {
  const std::string_view text = Trimmed(line);
  return text.size() >= 3 && (text.find_first_not_of('-') == std::string_view::npos ||
                              text.find_first_not_of('=') == std::string_view::npos);
}

// Capitals only, as headings are written ("IF THEY SAY NO"); paths, commands, batch labels and
// file names ("C:\DOS", "FILES=30", ":END", "HIMEM.SYS") are listings, not headings.
bool IsCapitals(std::string_view text) {
  if (!text.empty() && (text[0] == ':' || text[0] == '@')) return false;
  int letters = 0;
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') return false;
    if (std::string_view("\\=./<>%@|_+*#[]{}").find(c) != std::string_view::npos) return false;
    letters += c >= 'A' && c <= 'Z' ? 1 : 0;
  }
  return letters >= 3;
}

// A heading: a line underlined by the next, a line in capitals, or a name in capitals before
// " -- " and a title ("IRONWEED -- \"Salt in the Gears\"").
bool IsHeading(const std::vector<PageLine>& lines, std::size_t i) {
  if (i >= lines.size() || IsBlankLine(lines[i].text) || IsUnderline(lines[i].text)) return false;
  if (i + 1 < lines.size() && IsUnderline(lines[i + 1].text)) return true;
  const std::string_view text = Trimmed(lines[i].text);
  const std::size_t dash = text.find(" -- ");
  return IsCapitals(text) || (dash != std::string_view::npos && IsCapitals(text.substr(0, dash)));
}

// "- item", "* item", "3. item", "b) item": a list shows its own breaks.
bool IsListItem(std::string_view line) {
  const std::string_view text = Trimmed(line);
  if (text.size() < 2) return false;
  if ((text[0] == '-' || text[0] == '*' || text[0] == 'o') && text[1] == ' ') return true;
  std::size_t digits = 0;
  while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') ||
                                  (digits == 0 && text[0] >= 'a' && text[0] <= 'z'))) {
    ++digits;
  }
  return digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')') &&
         digits + 1 < text.size() && text[digits + 1] == ' ';
}

std::size_t FirstTextIndex(const std::vector<PageLine>& lines, std::size_t from = 0) {
  while (from < lines.size() && IsBlankLine(lines[from].text)) ++from;
  return from;
}

std::size_t LastTextIndex(const std::vector<PageLine>& lines) {
  std::size_t i = lines.size();
  while (i > 0 && IsBlankLine(lines[i - 1].text)) --i;
  return i == 0 ? lines.size() : i - 1;
}

// A page after the Article's last text, on page `lastText`.
void CheckBlankPage(LayoutCheck& c, std::size_t p, std::size_t lastText) {
  if (lastText == c.pages.size() || p <= lastText) return;
  Fault(c, p, "blank-page", c.pages[p].firstLine,
        "the page is blank: the Article's text ends on page " + std::to_string(lastText + 1) +
            " and the reader pages on to nothing");
}

// Page p opens with the last line of a signature cut off from its letter, or with one line that
// closes the previous page's item before the next heading (a rating, a sign-off).
void CheckLoneLine(LayoutCheck& c, std::size_t p) {
  const std::vector<PageLine>& before = c.lines[p - 1];
  const std::vector<PageLine>& after = c.lines[p];
  const PageLine* last = LastText(before);
  const std::size_t f = FirstTextIndex(after);
  if (last == nullptr || f == after.size() || IsHeading(after, f)) return;
  const std::string_view line = after[f].text;
  const bool lone = f + 1 == after.size() || IsBlankLine(after[f + 1].text);
  const std::string previous = "page " + std::to_string(p);
  if (Indent(line) >= 20 && Words(line) <= 4 && last == &before.back() &&
      (lone || Indent(after[f + 1].text) < 20)) {
    Fault(c, p, "lone-line", after[f].fileLine,
          "the page opens with the last line of a signature (" + Quoted(line) +
              "), cut off from the letter it signs on " + previous + "; keep the signature whole");
    return;
  }
  // A line ending in a colon opens what follows it.
  if (Trimmed(line).back() == ':' || (!lone && !IsHeading(after, f + 1))) return;
  const std::size_t next = FirstTextIndex(after, f + 1);
  if (next == after.size() || !IsHeading(after, next)) return;
  Fault(c, p, "lone-line", after[f].fileLine,
        "the page opens with one line (" + Quoted(line) + ") that closes " + previous +
            "'s item before the next heading; keep it with the text it closes");
}

// Whether `last`, the last line of a block of filled lines, ends its paragraph: the next word
// would have fitted on it.
bool EndsParagraph(const std::vector<PageLine>& lines, const PageLine* last,
                   std::string_view nextLine) {
  std::size_t from = static_cast<std::size_t>(last - lines.data());
  const std::size_t end = from;
  while (from > 0 && !IsBlankLine(lines[from - 1].text)) --from;
  if (end - from < 2 || !EndsSentence(LastWord(last->text))) return false;
  int measure = 0;
  for (std::size_t i = from; i < end; ++i) measure = std::max(measure, Width(lines[i].text));
  const std::string_view next = Trimmed(nextLine);
  const int firstWord = static_cast<int>(std::min(next.find(' '), next.size()));
  return Width(last->text) + 1 + firstWord <= measure;
}

// A paragraph break at the break before page p: an empty line at the top of page p shows it; one
// at the foot of the page before, or none, hides it.
void CheckParagraphBreak(LayoutCheck& c, std::size_t p) {
  const std::vector<PageLine>& before = c.lines[p - 1];
  const std::vector<PageLine>& after = c.lines[p];
  const PageLine* last = LastText(before);
  if (last == nullptr || after.empty() || IsBlankLine(after[0].text)) return;
  const std::string_view first = after[0].text;
  if (IsHeading(after, 0) || IsListItem(first) || !EndsSentence(LastWord(last->text))) return;
  // An indented first line shows its paragraph by itself.
  if (Indent(first) > Indent(last->text) ||
      (after.size() > 1 && !IsBlankLine(after[1].text) && Indent(first) > Indent(after[1].text))) {
    return;
  }
  const std::string previous = "page " + std::to_string(p);
  if (last != &before.back()) {
    Fault(c, p, "paragraph-break", after[0].fileLine,
          "the paragraph break before this page is an empty line at the foot of " + previous +
              ", where a reader does not see it; begin this page with the empty line instead");
  } else if (EndsParagraph(before, last, first)) {
    Fault(c, p, "paragraph-break", after[0].fileLine,
          previous +
              " ends a paragraph and this page begins the next with no empty line, so the "
              "break is lost; begin this page with an empty line");
  }
}

// A heading, with at most one line of its text, as the last text of page p.
void CheckHeadingAtFoot(LayoutCheck& c, std::size_t p) {
  const std::vector<PageLine>& lines = c.lines[p];
  const std::size_t last = LastTextIndex(lines);
  if (last == lines.size() || FirstText(c.lines[p + 1]) == nullptr) return;
  std::size_t block = last;
  while (block > 0 && !IsBlankLine(lines[block - 1].text)) --block;
  std::size_t heading = lines.size();
  if (IsHeading(lines, last)) {
    heading = last;
  } else if (last > block && IsUnderline(lines[last].text) && IsHeading(lines, last - 1)) {
    heading = last - 1;
  } else if (IsHeading(lines, block)) {
    const std::size_t body = last - block - (IsUnderline(lines[block + 1].text) ? 1 : 0);
    const std::size_t next = FirstTextIndex(c.lines[p + 1]);
    if (body == 0 || (body == 1 && !IsHeading(c.lines[p + 1], next))) heading = block;
  }
  if (heading == lines.size()) return;
  Fault(c, p, "heading-at-foot", lines[heading].fileLine,
        "the heading " + Quoted(lines[heading].text) +
            " stands at the foot of the page and its text begins on the next; begin the next "
            "page with it");
}

void CheckLayoutRules(LayoutCheck& c) {
  std::size_t lastText = c.pages.size();
  for (std::size_t p = 0; p < c.pages.size(); ++p) {
    if (FirstText(c.lines[p]) != nullptr) lastText = p;
  }
  for (std::size_t p = 0; p < c.pages.size(); ++p) {
    CheckBlankPage(c, p, lastText);
    if (p > 0) CheckLoneLine(c, p);
    if (p > 0) CheckParagraphBreak(c, p);
    if (p + 1 < c.pages.size()) CheckHeadingAtFoot(c, p);
  }
  for (std::size_t p = 0; p < c.pages.size(); ++p) {
    for (std::size_t e = 0; e < c.pages[p].exceptions.size(); ++e) {
      if (c.used[p][e]) continue;
      c.d.Layout(SourceRef{c.source.file, PageName(c.source, p)}, c.pages[p].exceptions[e].fileLine,
                 "the exception to " + c.pages[p].exceptions[e].rule +
                     " excuses nothing on this page; remove it");
    }
  }
}

}  // namespace

bool IsLayoutRule(std::string_view rule) {
  return std::find(std::begin(kRules), std::end(kRules), rule) != std::end(kRules);
}

int RowsOfLine(int columns) {
  // A glyph in column 80 moves the cursor to the next row at once; the line feed then moves on.
  return columns / kWrapColumn + 1;
}

int PromptScroll(int pageRows) {
  // The page starts in row 1 and leaves the cursor on the row after it; WriteScreen's line feed
  // and the prompt's own put the prompt kPromptRowsUnderPage rows further down.
  const int promptRow = 1 + pageRows + kPromptRowsUnderPage;
  return std::max(0, promptRow - console::kRows);
}

bool CheckArticleLayout(const std::vector<TextPage>& pages, const SourceRef& source,
                        Diagnostics& d) {
  const std::size_t errorsAtStart = d.Count();
  std::vector<std::vector<PageLine>> lines;
  for (const TextPage& page : pages) lines.push_back(LinesOf(page));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const SourceRef page{source.file, PageName(source, p)};
    CheckWraps(lines[p], page, d);
    CheckScroll(lines[p], page, d);
    if (p + 1 < pages.size()) CheckBreak(lines[p], lines[p + 1], page, d);
  }
  LayoutCheck check{pages, lines, source, d, {}};
  for (const TextPage& page : pages) check.used.emplace_back(page.exceptions.size(), false);
  CheckLayoutRules(check);
  return d.Count() == errorsAtStart;
}

}  // namespace qwc
