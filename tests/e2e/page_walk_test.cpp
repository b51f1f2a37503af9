// Every line of every article page is on the screen while that page is shown: the real binary in
// tmux, paged through every Article of the menu sections, each pane held to the Article's source
// file under issue/. The expected screen is worked out here from the source text alone: UTF-8
// lines, a form-feed line between pages, and the PC console's rule that a line of 80 columns or
// more runs on into the next row, so that the page prompt, two rows under the page, may scroll
// the first rows off the top.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/reader_keys.h"
#include "e2e/reader_process.h"
#include "e2e/tmux_driver.h"
#include "support/files.h"

namespace {

using namespace std::chrono_literals;

const std::string& kBinary = e2e::kReader;
const std::filesystem::path kIssue = QW_SOURCE_DIR "/issue";
constexpr int kColumns = 80;
constexpr int kRows = 25;
const std::u32string kPrompt =
    U"   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";

using testing_support::ReadFile;

std::u32string DecodeUtf8(const std::string& bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < bytes.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) console::AppendUtf8(out, c);
  return out;
}

bool BlankRow(const std::u32string& row) {
  return std::all_of(row.begin(), row.end(), [](char32_t c) { return e2e::IsBlank(c); });
}

// One row of the screen as the source text lays it out, and the file line it comes from.
struct SourceRow {
  std::u32string text;
  int line = 0;  // 0 for the page prompt
};

struct SourcePage {
  std::vector<SourceRow> rows;  // from the page's first row, as if the screen had no bottom
  int number = 1;
};

// The pages of one article file: each line takes a row, and one more for every 80 columns.
std::vector<SourcePage> PagesOf(const std::string& text) {
  std::vector<SourcePage> pages(1);
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line == "\f") {
      pages.push_back(SourcePage{{}, static_cast<int>(pages.size()) + 1});
      continue;
    }
    if (line.rfind("%%", 0) == 0) continue;  // a layout exception, no line of the page
    const std::u32string characters = DecodeUtf8(line);
    for (std::size_t at = 0;; at += kColumns) {
      pages.back().rows.push_back(
          {characters.substr(std::min(at, characters.size()), kColumns), number});
      if (characters.size() < at + kColumns) break;
    }
  }
  // The page leaves the cursor on the row after its last; WriteScreen's line feed and the
  // prompt's own put the prompt two rows further down, under two empty rows.
  for (SourcePage& page : pages) {
    page.rows.push_back({U"", 0});
    page.rows.push_back({U"", 0});
    page.rows.push_back({kPrompt, 0});
  }
  return pages;
}

// What rows 1 to 25 must show: the last 25 of the page's rows, and blank rows under them.
std::vector<SourceRow> Shown(const SourcePage& page, int& scrolled) {
  scrolled = std::max(0, static_cast<int>(page.rows.size()) - kRows);
  std::vector<SourceRow> shown(page.rows.begin() + scrolled, page.rows.end());
  shown.resize(kRows);
  return shown;
}

// Empty when the pane shows the rows; otherwise the first row that differs and both pictures.
std::string Difference(const e2e::Pane& pane, const std::vector<SourceRow>& rows) {
  for (int row = 1; row <= kRows; ++row) {
    const std::u32string& want = rows[static_cast<std::size_t>(row - 1)].text;
    for (int column = 1; column <= kColumns; ++column) {
      const char32_t expected =
          static_cast<std::size_t>(column) <= want.size() ? want[column - 1] : U' ';
      const char32_t seen = pane.At(row, column).character;
      if (expected == seen || (e2e::IsBlank(expected) && e2e::IsBlank(seen))) continue;
      std::string picture;
      for (const SourceRow& r : rows) picture += EncodeUtf8(r.text) + "\n";
      return "row " + std::to_string(row) + " column " + std::to_string(column) +
             " differs\nexpected:\n" + picture + "pane:\n" + pane.Text();
    }
  }
  return {};
}

std::string AwaitRows(e2e::Tmux& tmux, const std::vector<SourceRow>& rows) {
  const auto deadline = std::chrono::steady_clock::now() + 3000ms;
  std::string difference;
  do {
    difference = Difference(tmux.Capture(), rows);
    if (difference.empty()) return difference;
    std::this_thread::sleep_for(15ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return difference;
}

bool AwaitText(e2e::Tmux& tmux, const std::string& text, bool present) {
  const auto deadline = std::chrono::steady_clock::now() + 3000ms;
  do {
    if ((tmux.CaptureText().find(text) != std::string::npos) == present) return true;
    std::this_thread::sleep_for(15ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

struct ArticleItem {
  char key;
  std::string title;  // as the section's menu shows it; empty for an item not on the menu
  std::filesystem::path file;
};

// The text Articles of a section folder, from its menu's item list: `<KEY> article <pages>
// [<form of its pages>] "<title>"`, or `unlisted` in place of a title.
std::vector<ArticleItem> ArticlesOf(const std::string& section) {
  std::vector<ArticleItem> items;
  std::istringstream in(ReadFile(kIssue / section / "index.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key, kind;
    fields >> key >> kind;
    if (kind != "article" || key.size() != 1) continue;
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    const char item = static_cast<char>(key[0] - 'A' + 'a');
    items.push_back({item, open == std::string::npos ? "" : line.substr(open + 1, close - open - 1),
                     kIssue / section / (std::string(1, item) + ".txt")});
  }
  return items;
}

// Presses a key once the reader waits for it: a key sent while it still draws may be dropped.
void Press(e2e::Tmux& tmux, const std::string& key) {
  e2e::SendWhenWaiting(tmux, key, true);
}

class PageWalk : public e2e::ReaderTest {};

// The source files' own layout first: a page's text that the prompt would scroll away fails
// here, before the pane is even looked at.
void ExpectNothingLostOffTheTop(const SourcePage& page, const ArticleItem& item) {
  int scrolled = 0;
  Shown(page, scrolled);
  for (int row = 0; row < scrolled; ++row) {
    const SourceRow& lost = page.rows[static_cast<std::size_t>(row)];
    EXPECT_TRUE(BlankRow(lost.text))
        << item.file.string() << ":" << lost.line << ": page " << page.number
        << ": the page prompt scrolls this text off the top: \"" << EncodeUtf8(lost.text) << "\"";
  }
}

TEST_F(PageWalk, EveryLineOfEveryArticlePageIsOnTheScreenWhileThatPageIsShown) {
  e2e::Tmux tmux("cd /tmp && env COLORTERM= " + kBinary + " /0; sleep 30");
  const std::string pageOneMark = "Sablecove <N>ews";  // Page One's menu of sections
  ASSERT_TRUE(AwaitText(tmux, pageOneMark, true)) << tmux.CaptureText();
  int pagesSeen = 0;
  for (const char* section : {"e", "v", "f", "s", "h", "r", "w"}) {
    const std::vector<ArticleItem> items = ArticlesOf(section);
    ASSERT_FALSE(items.empty()) << section;
    Press(tmux, section);
    ASSERT_TRUE(AwaitText(tmux, items.front().title, true)) << section << "\n"
                                                            << tmux.CaptureText();
    for (const ArticleItem& item : items) {
      const std::vector<SourcePage> pages = PagesOf(ReadFile(item.file));
      Press(tmux, std::string(1, item.key));
      for (const SourcePage& page : pages) {
        SCOPED_TRACE(item.file.string() + " page " + std::to_string(page.number));
        ExpectNothingLostOffTheTop(page, item);
        int scrolled = 0;
        const std::string difference = AwaitRows(tmux, Shown(page, scrolled));
        ASSERT_TRUE(difference.empty()) << difference;
        ++pagesSeen;
        Press(tmux, "d");  // past the last page: back to the section's menu
      }
      // Back on the section's menu, which names its first item.
      ASSERT_TRUE(AwaitText(tmux, items.front().title, true)) << item.file << "\n"
                                                              << tmux.CaptureText();
    }
    Press(tmux, "r");
    ASSERT_TRUE(AwaitText(tmux, items.front().title, false)) << section;
    ASSERT_TRUE(AwaitText(tmux, pageOneMark, true)) << section << "\n" << tmux.CaptureText();
  }
  Press(tmux, "i");
  EXPECT_EQ(pagesSeen, 247);  // the text pages of the menu sections' Articles
}

}  // namespace
