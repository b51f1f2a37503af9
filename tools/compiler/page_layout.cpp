#include "compiler/page_layout.h"

#include <algorithm>
#include <array>
#include <string>

#include "compiler/encoding.h"
#include "console/screen_model.h"
#include "content/shell_texts.h"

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

}  // namespace

int RowsOfLine(int columns) {
  // A glyph in column 80 moves the cursor to the next row at once; the line feed then moves on.
  return columns / kWrapColumn + 1;
}

int PromptScroll(int pageRows) {
  // The page starts in row 1; WriteScreen ends it with a line feed, then the prompt is written.
  int row = 1 + pageRows + 1;
  std::size_t start = 0;
  const std::string_view prompt = content::kPagePrompt;
  for (std::size_t i = 0; i <= prompt.size(); ++i) {
    if (i < prompt.size() && prompt[i] != '\n') continue;
    const int width = static_cast<int>(i - start);
    row += i < prompt.size() ? RowsOfLine(width) : width / kWrapColumn;
    start = i + 1;
  }
  return std::max(0, row - console::kRows);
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
  return d.Count() == errorsAtStart;
}

}  // namespace qwc
