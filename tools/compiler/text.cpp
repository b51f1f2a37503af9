/*
 * Turns an article's UTF-8 text into pages of code page 437 bytes, and checks finished pages.
 * ParseArticle walks the file line by line, giving "%%" lines to ReadException and other text to
 * ReadLine; both write to the newest page and report to the shared Diagnostics. An error does not
 * end the walk, so one run reports problems from the whole file, and pages come back only if the
 * error count has not moved. CheckTextPage works on bytes alone and stops at its first problem.
 */
#include "compiler/text.h"

#include <algorithm>

#include "compiler/encoding.h"
#include "compiler/page_layout.h"
#include "compiler/utf8.h"
#include "console/screen_model.h"

namespace qwc {

namespace {

// Why a character cannot stand in a text page.
std::string ProblemWith(char32_t character) {
  // These characters have advice of their own and lie below 0x20, so they are tested before the
  // general control range.
  if (character == '\r') return "a carriage return; save the file with line feeds only";
  if (character == '\f') {
    return "a form feed that is not alone on its line (a page break is a line of its own)";
  }
  if (character == '\t') return "a tab; use blanks";
  if (character < 0x20 || character == 0x7F) {
    return "the control character " + DescribeCharacter(character);
  }
  return "the character " + DescribeCharacter(character) + " has no code page 437 form";
}

// The characters of a line past its first `from` bytes.
int CharactersFrom(std::string_view line, std::size_t from) {
  int count = 0;
  for (std::size_t k = from; k < line.size(); ++count) {
    const Decoded more = DecodeUtf8(line, k);
    // A byte that does not decode counts as one character, so the loop moves on.
    k += more.length == 0 ? 1 : more.length;
  }
  return count;
}

// One line of a page, in code page 437 onto the page's bytes, every problem reported.
void ReadLine(std::string_view line, int number, TextPage& page, const SourceRef& pageSource,
              Diagnostics& d, int maxLineLength) {
  std::size_t at = 0;
  int column = 0;
  while (at < line.size()) {
    ++column;
    const Decoded c = DecodeUtf8(line, at);
    if (c.length == 0) {
      d.Error(pageSource, number, column, "bytes that are not UTF-8");
      // Where the next character starts is unknown after a bad byte, so the rest of the line is
      // skipped.
      break;
    }
    at += c.length;
    // Columns count characters, not bytes. With a limit of 78, a line of 100 stops here at column
    // 79, and the 21 characters still unread make up the reported 100.
    if (column == maxLineLength + 1) {
      d.Error(pageSource, number, column,
              "the line is " + std::to_string(column + CharactersFrom(line, at)) +
                  " characters long; a text line holds at most " + std::to_string(maxLineLength));
      break;
    }
    const std::optional<std::uint8_t> glyph = ScreenGlyph(c.character);
    if (!glyph) {
      d.Error(pageSource, number, column, ProblemWith(c.character));
      // The length of this character is known, so reading goes on and later bad characters of the
      // line are reported too.
      continue;
    }
    page.bytes += static_cast<char>(*glyph);
  }
  page.bytes += '\n';
}

// "%% keep <rule>: <reason>" onto the page's exceptions, or why it is not one.
void ReadException(std::string_view line, int number, TextPage& page, const SourceRef& pageSource,
                   Diagnostics& d) {
  constexpr std::string_view kKeep = "%% keep ";
  const std::size_t colon = line.find(':');
  // The prefix holds no colon, so once it matches, the first colon lies at or past its end and the
  // length taken below cannot go negative. Later colons belong to the reason.
  if (line.substr(0, kKeep.size()) != kKeep || colon == std::string_view::npos) {
    d.Error(pageSource, number, 0,
            "a line starting with %% is a layout exception: " + std::string(kLayoutExceptionForm));
    return;
  }
  const std::string rule(line.substr(kKeep.size(), colon - kKeep.size()));
  if (!IsLayoutRule(rule)) {
    d.Error(pageSource, number, 0,
            "\"" + rule + "\" is no layout rule; the rules are " + std::string(kLayoutRuleNames));
    return;
  }
  const std::string_view reason = line.substr(colon + 1);
  if (reason.find_first_not_of(' ') == std::string_view::npos) {
    d.Error(pageSource, number, 0,
            "the exception gives no reason: say why the page cannot keep the rule");
    return;
  }
  // Exception lines are not counted in `lines`, so several may follow one another.
  if (page.lines > 0) {
    d.Error(pageSource, number, 0,
            "a layout exception stands right under the page's form feed line, before its text");
    return;
  }
  page.exceptions.push_back({rule, number});
  page.firstLine = number + 1;
}

}  // namespace

std::optional<std::vector<TextPage>> ParseArticle(std::string_view text, const SourceRef& source,
                                                  Diagnostics& d, int maxLineLength) {
  // The diagnostics may already hold errors from elsewhere; only those added from here on count
  // against this article.
  const std::size_t errorsAtStart = d.Count();
  std::vector<TextPage> pages(1);
  pages[0].bytes = kClearScreen;
  pages[0].firstLine = 1;
  // Built anew at each call, so the message names the page being read at that moment.
  const auto pageSource = [&]() {
    return SourceRef{source.file, source.screen + " page " + std::to_string(pages.size())};
  };
  if (!text.empty() && text.back() != '\n') {
    const int lastLine = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    d.Error(source, lastLine, 0, "the last line does not end with a line feed");
  }
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // For a last line without a line feed this goes past the end of the text, which ends the loop
    // after that line is read.
    start = end + 1;
    ++number;
    // The break opens a page even when nothing follows it, so a file that ends in a form feed line
    // has an empty last page.
    if (line == "\f") {
      pages.emplace_back();
      pages.back().bytes = kClearScreen;
      pages.back().firstLine = number + 1;
      continue;
    }
    // Taken again for each line, since adding a page may move the vector's elements.
    TextPage& page = pages.back();
    if (line.substr(0, 2) == "%%") {
      ReadException(line, number, page, pageSource(), d);
      continue;
    }
    if (++page.lines == kMaxPageLines + 1) {
      d.Error(pageSource(), number, 0,
              "the page has more than " + std::to_string(kMaxPageLines) + " lines");
    }
    ReadLine(line, number, page, pageSource(), d, maxLineLength);
  }
  if (d.Count() != errorsAtStart) return std::nullopt;
  if (!CheckArticleLayout(pages, source, d)) return std::nullopt;
  return pages;
}

bool CheckTextPage(std::string_view bytes, const SourceRef& source, Diagnostics& d) {
  if (auto problem = CheckEncoding(bytes)) {
    d.Error(source,
            "the page holds " + problem->message + " at byte " + std::to_string(problem->offset));
    return false;
  }
  if (bytes.substr(0, kClearScreen.size()) != kClearScreen) {
    d.Error(source, "a text page begins with ESC [2J");
    return false;
  }
  const std::string_view body = bytes.substr(kClearScreen.size());
  // The row count below takes each byte for one column, which an escape sequence would upset.
  if (body.find('\x1b') != std::string_view::npos) {
    d.Error(source, "a text page holds no escape sequence after its ESC [2J");
    return false;
  }
  const int lines = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
  if (lines > kMaxPageLines) {
    d.Error(source, "the page has " + std::to_string(lines) + " lines; at most " +
                        std::to_string(kMaxPageLines));
    return false;
  }
  if (!body.empty() && body.back() != '\n') {
    d.Error(source, "the page's last line has no line feed");
    return false;
  }
  // A line of 80 columns or more wraps onto a second row.
  int rows = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\n') continue;
    // The line's length without its line feed: 79 bytes take one row, while 80 fill the row and
    // take a second.
    rows += (i - lineStart >= static_cast<std::size_t>(console::kColumns)) ? 2 : 1;
    lineStart = i + 1;
  }
  if (rows > kMaxPageRows) {
    d.Error(source, "the page takes " + std::to_string(rows) + " rows of the screen; at most " +
                        std::to_string(kMaxPageRows));
    return false;
  }
  console::ScreenModel model;
  console::ResetModel(model);
  console::Interpret(model, bytes);
  // After 22 single rows the cursor should stand on row 23. At the bottom of the screen it can go
  // no lower, hence the cap.
  const int expectedRow = std::min(rows + 1, console::kRows);
  if (model.row != expectedRow || model.column != 1) {
    d.Error(source, "drawing the page leaves the cursor at row " + std::to_string(model.row) +
                        ", column " + std::to_string(model.column) + "; expected row " +
                        std::to_string(expectedRow));
    return false;
  }
  return true;
}

}  // namespace qwc
