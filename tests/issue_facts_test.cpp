// The issue held to its facts sheet, issue/FACTS.md: every telephone number has one owner and is
// written the way the sheet writes it, the carrier list and the advertisements give each board's
// own number and sysop, weekdays are the sheet's calendar, letters and messages are not dated
// after the issue, the next deadline is one date, and no British spelling is left. The sheet is
// written by hand; these tests read it and the issue's source files, never the compiled issue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

const fs::path kIssue = fs::path(QW_SOURCE_DIR) / "issue";

std::string ReadFile(const fs::path& path) {
  EXPECT_TRUE(testing_support::Exists(path)) << "cannot read " << path;
  return testing_support::ReadFile(path);
}

// Blank lines are kept, so index plus one is the line number. A final newline adds no extra line:
// "a\n\nb\n" gives three.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// The length does not change, so an offset found in lowered text also fits the original; the
// deadline and spelling tests depend on that. The cast is needed because tolower is undefined for
// negative values other than EOF, which bytes above 127 can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What a reader sees of a source file: a text article's lines, or an artwork's picture layer.
struct SourceText {
  std::string name;  // relative to issue/, as in a failure message
  std::vector<std::string> lines;
  int firstLine;  // the file's line number of lines[0]
};

// A text article is returned whole, an artwork cut down to the lines between its two markers.
// generic_string gives forward slashes on every platform, so lookups such as "f/e.txt" work.
SourceText ReaderText(const fs::path& path) {
  SourceText out{fs::relative(path, kIssue).generic_string(), SplitLines(ReadFile(path)), 1};
  if (path.extension() != ".art") return out;
  auto& l = out.lines;
  const auto pic = std::find(l.begin(), l.end(), "picture:");
  const auto col = std::find(l.begin(), l.end(), "colours:");
  EXPECT_TRUE(pic != l.end() && col > pic) << out.name << " has no picture layer";
  if (pic == l.end() || col <= pic) return out;
  out.firstLine = static_cast<int>(pic - l.begin()) + 2;
  out.lines = std::vector<std::string>(pic + 1, col);
  return out;
}

const std::vector<SourceText>& IssueTexts() {
  // The files are read once, on first use, and kept for the whole run, so references into the list
  // stay valid between tests. Sorting is needed because directory iteration has no fixed order,
  // and failures would otherwise come in a varying sequence.
  static const std::vector<SourceText> texts = [] {
    std::vector<SourceText> out;
    for (const auto& entry : fs::recursive_directory_iterator(kIssue)) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".txt" || ext == ".art"))
        out.push_back(ReaderText(entry.path()));
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
  }();
  return texts;
}

const SourceText& IssueText(std::string_view name) {
  for (const SourceText& t : IssueTexts())
    if (t.name == name) return t;
  ADD_FAILURE() << "no issue/" << name;
  // An empty static text gives the caller a valid reference, and loops over its lines do nothing.
  static const SourceText none{};
  return none;
}

// ---- The facts sheet: its tables, cell by named column, and its marked lines ----

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  int Column(std::string_view name) const {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
  }
};

// The line must begin with a bar, since the first character is removed unchecked. "| a | b |"
// gives a and b. An empty last cell is dropped, so "| a | |" gives only a and a row can be shorter
// than its header; BoardRow::Cell and NumberOwners check the length for that reason.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string_view rest(line);
  rest.remove_prefix(1);
  while (!rest.empty()) {
    const auto bar = rest.find('|');
    cells.push_back(Trim(rest.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  if (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

const std::string& FactsText() {
  static const std::string text = ReadFile(kIssue / "FACTS.md");
  return text;
}

const std::vector<Table>& FactsTables() {
  static const std::vector<Table> tables = [] {
    std::vector<Table> out;
    // Consecutive lines that begin with a bar form one table: the first is the header, a line
    // starting with "|---" is skipped, and the others are rows. A line of another kind ends the
    // table, so two tables need at least one such line between them.
    bool inTable = false;
    for (const std::string& line : SplitLines(FactsText())) {
      if (line.empty() || line[0] != '|') {
        inTable = false;
        continue;
      }
      if (!inTable) {
        out.push_back({Cells(line), {}});
        inTable = true;
      } else if (line.rfind("|---", 0) != 0) {
        out.back().rows.push_back(Cells(line));
      }
    }
    return out;
  }();
  return tables;
}

std::vector<const Table*> TablesHeaded(std::string_view first) {
  std::vector<const Table*> out;
  for (const Table& t : FactsTables())
    if (!t.header.empty() && t.header[0] == first) out.push_back(&t);
  return out;
}

// The text after "- <label>: " on a line of its own.
std::string FactLine(std::string_view label) {
  // The first matching line wins, and its text is returned untrimmed. A missing label fails and
  // gives an empty string, which FactDate then rejects as a date.
  const std::string prefix = "- " + std::string(label) + ": ";
  for (const std::string& line : SplitLines(FactsText()))
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  ADD_FAILURE() << "issue/FACTS.md has no line \"" << prefix << "...\"";
  return "";
}

// ---- Dates ----

constexpr const char* kMonths[] = {"january",   "february", "march",    "april",
                                   "may",       "june",     "july",     "august",
                                   "september", "october",  "november", "december"};
// Sunday comes first so that an index here equals what c_encoding() returns, 0 for Sunday to 6 for
// Saturday.
constexpr const char* kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                     "thursday", "friday", "saturday"};

// Accepts the full name or its first three letters in any case: "MARCH" and "Mar" give 3, "Sept"
// gives 0. The calendar test uses the 0 to drop words that are not months.
int MonthNumber(std::string name) {
  name = Lower(name);
  for (int i = 0; i < 12; ++i)
    if (name == kMonths[i] || name == std::string(kMonths[i]).substr(0, 3)) return i + 1;
  return 0;
}

// An unknown name has to be -1 here because 0 is Sunday. Cast to unsigned, -1 equals no weekday.
int WeekdayNumber(std::string name) {
  name = Lower(name);
  for (int i = 0; i < 7; ++i)
    if (name == kWeekdays[i] || name == std::string(kWeekdays[i]).substr(0, 3)) return i;
  return -1;
}

// The date is built without a check. February 30 gives a value whose ok() is false, so validity
// has to be asked separately.
chr::year_month_day Date(int y, int m, int d) {
  return chr::year_month_day{chr::year{y}, chr::month{static_cast<unsigned>(m)},
                             chr::day{static_cast<unsigned>(d)}};
}

unsigned WeekdayOf(const chr::year_month_day& ymd) {
  return chr::weekday{chr::sys_days{ymd}}.c_encoding();
}

// This holds one capture group, and patterns built with it must count it: in FactDate the weekday
// is group 1, the month 2, the day 3 and the year 4.
const char* const kMonthPattern =
    "(January|February|March|April|May|June|July|August|September|October|November|December)";

// "Saturday, February 6, 1993" as the sheet writes its dates; the weekday is checked too.
chr::year_month_day FactDate(std::string_view label) {
  const std::string text = FactLine(label);
  static const std::regex form(std::string("^([A-Za-z]+), ") + kMonthPattern +
                               " (\\d{1,2}), (\\d{4})$");
  std::smatch m;
  if (!std::regex_match(text, m, form)) {
    ADD_FAILURE() << "issue/FACTS.md: \"" << label << "\" is not a date like Monday, March 1, 1993";
    return Date(1993, 1, 1);
  }
  const auto ymd = Date(std::stoi(m[4]), MonthNumber(m[2]), std::stoi(m[3]));
  EXPECT_TRUE(ymd.ok()) << label;
  if (ymd.ok()) {
    EXPECT_EQ(WeekdayOf(ymd), static_cast<unsigned>(WeekdayNumber(m[1]))) << label;
  }
  return ymd;
}

std::string Where(const SourceText& t, std::size_t i) {
  return "issue/" + t.name + ":" + std::to_string(t.firstLine + static_cast<int>(i));
}

// ---- Telephone numbers ----

// A number as the issue writes it: "555-0142", "1-555-0109", "(406) 555-0118", "1-800-555-0187".
// The key is what is dialed: the local and the 1- forms share the area code's numbers.
struct Phone {
  std::string written;
  std::string key;
};

std::vector<Phone> PhonesIn(const std::string& s) {
  std::vector<Phone> out;
  // A number is "555-0" and exactly three more digits, so it ends 8 characters on. A digit
  // directly before or after rules it out: "1555-0142" and "555-01425" both give nothing.
  for (std::size_t at = s.find("555-0"); at != std::string::npos; at = s.find("555-0", at + 1)) {
    const std::size_t end = at + 8;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (end > s.size() || !std::all_of(s.begin() + at + 5, s.begin() + end, digit)) continue;
    if ((end < s.size() && digit(s[end])) || (at > 0 && digit(s[at - 1]))) continue;
    const std::string_view before = std::string_view(s).substr(0, at);
    auto endsWith = [&](std::string_view tail) {
      return before.size() >= tail.size() && before.substr(before.size() - tail.size()) == tail;
    };
    // Recognises "(406) " by fixed places in the six characters before the number. The size check
    // comes first so that the index stays in range.
    const bool areaCode = before.size() >= 6 && before[before.size() - 6] == '(' &&
                          endsWith(") ") && std::all_of(before.end() - 5, before.end() - 2, digit);
    std::size_t start = at;
    if (endsWith("1-800-")) {
      start = at - 6;
    } else if (endsWith("1-")) {
      start = at - 2;
    } else if (areaCode) {
      start = at - 6;
    }
    const std::string written = s.substr(start, end - start);
    // "1-555-0109" gets the key "555-0109", the same as its local form, while "(406) 555-0118" and
    // "1-800-555-0187" are their own keys. The written form is kept too, so tests can compare how
    // a number is dialed.
    out.push_back({written, written.rfind("1-555", 0) == 0 ? written.substr(2) : written});
  }
  return out;
}

struct Owner {
  std::string who;
  std::string written;
};

// Every number in the sheet's tables with its owner: the board tables' Number column and the
// Number column of the other numbers.
std::map<std::string, std::vector<Owner>> NumberOwners() {
  // Owners with the same key collect in one list, which is how EveryNumberHasOneOwner finds a
  // clash. A cell may hold several numbers, and each gets an entry of its own.
  std::map<std::string, std::vector<Owner>> owners;
  for (const Table& t : FactsTables()) {
    const int number = t.Column("Number");
    if (number < 0) continue;
    const int who = t.Column("Board") >= 0 ? t.Column("Board") : t.Column("Whose");
    for (const auto& row : t.rows) {
      if (number >= static_cast<int>(row.size()) || who < 0) continue;
      for (const Phone& p : PhonesIn(row[number])) owners[p.key].push_back({row[who], p.written});
    }
  }
  return owners;
}

// Both pointers lead into the cached tables, so a BoardRow may be copied and kept. Cell returns an
// empty string for a column the table lacks and for a row that is too short.
struct BoardRow {
  const Table* table;
  const std::vector<std::string>* row;
  std::string Cell(std::string_view column) const {
    const int c = table->Column(column);
    return c >= 0 && c < static_cast<int>(row->size()) ? (*row)[c] : "";
  }
};

std::optional<BoardRow> Board(std::string_view name) {
  for (const Table* t : TablesHeaded("Board"))
    for (const auto& row : t->rows)
      if (!row.empty() && row[0] == name) return BoardRow{t, &row};
  return std::nullopt;
}

// Capitalised words, with anything quoted or in parentheses taken out: "Capt. Elias Stark (ret.)"
// gives Capt, Elias, Stark.
std::vector<std::string> NameWords(std::string s) {
  // Removal comes first so that a nickname or a remark is not taken for part of the name. A word
  // needs at least two letters, so the initial in "J. Stark" is passed over.
  s = std::regex_replace(s, std::regex("\\([^)]*\\)|\"[^\"]*\""), " ");
  std::vector<std::string> out;
  static const std::regex word("[A-Z][A-Za-z']+");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), word); it != std::sregex_iterator(); ++it)
    if (it->str() != "The") out.push_back(it->str());
  return out;
}

// ---- The carrier list, issue/f/e.txt ----

struct CarrierEntry {
  std::string name, city, number, sysop, where;
  bool local;
};

std::vector<CarrierEntry> CarrierList() {
  const SourceText& t = IssueText("f/e.txt");
  // Two or more spaces separate name, city and number, so single spaces may stand inside a name or
  // a city. The number has to end the line.
  static const std::regex entry("^(\\S.*?)  +(\\S.*?)  +((?:\\(\\d{3}\\) |1-)?555-0\\d{3})$");
  std::vector<CarrierEntry> out;
  bool local = false;
  // An entry spans two lines, so the last line cannot start one. Writing i + 1 also avoids an
  // unsigned wrap when there are no lines.
  for (std::size_t i = 0; i + 1 < t.lines.size(); ++i) {
    const std::string& line = t.lines[i];
    // A heading decides this for the entries below it, up to the next heading.
    if (line.rfind("--- ", 0) == 0) local = line.find("SABLECOVE") != std::string::npos;
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    const std::string& next = t.lines[i + 1];
    // The sysop is taken by position, up to 20 characters from index 21 of the following line. A
    // shorter line gives an empty name instead of making substr throw.
    out.push_back(
        {m[1], m[2], m[3], Trim(next.size() > 21 ? next.substr(21, 20) : ""), Where(t, i), local});
  }
  return out;
}

// ---- The tests ----

TEST(IssueFacts, EveryNumberHasOneOwner) {
  const auto owners = NumberOwners();
  ASSERT_GT(owners.size(), 100u) << "the number tables of issue/FACTS.md were not read";
  for (const auto& [key, list] : owners) {
    std::set<std::string> who;
    for (const Owner& o : list) who.insert(o.who);
    // A number listed twice fails even if both rows name the same owner, and a local number
    // clashes with its 1- form because they share a key.
    EXPECT_EQ(list.size(), 1u) << key << " is listed " << list.size()
                               << " times in issue/FACTS.md, for " << list.front().who << " and "
                               << list.back().who;
  }
}

TEST(IssueFacts, EveryNumberInTheIssueIsTheFactsSheets) {
  const auto owners = NumberOwners();
  int seen = 0;
  for (const SourceText& t : IssueTexts()) {
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
      for (const Phone& p : PhonesIn(t.lines[i])) {
        ++seen;
        // The key finds the owner whichever way the number is dialed; the comparison below then
        // checks the form. If the sheet has "555-0109", an issue text with "1-555-0109" finds its
        // owner and still fails.
        const auto it = owners.find(p.key);
        if (it == owners.end()) {
          ADD_FAILURE() << Where(t, i) << ": " << p.written << " is in no table of issue/FACTS.md";
        } else {
          EXPECT_EQ(p.written, it->second.front().written)
              << Where(t, i) << ": " << it->second.front().who << "'s number is dialed as "
              << it->second.front().written;
        }
      }
    }
  }
  EXPECT_GT(seen, 100) << "the issue's numbers were not found";
}

TEST(IssueFacts, TheCarrierListIsTheFactsSheets) {
  const auto entries = CarrierList();
  ASSERT_GT(entries.size(), 70u) << "the entries of issue/f/e.txt were not read";
  std::set<std::string> listed;
  for (const CarrierEntry& e : entries) {
    listed.insert(e.name);
    const auto board = Board(e.name);
    if (!board) {
      ADD_FAILURE() << e.where << ": " << e.name << " is in no board table of issue/FACTS.md";
      continue;
    }
    bool numberFound = false;
    for (const Phone& p : PhonesIn(board->Cell("Number")))
      numberFound = numberFound || p.written == e.number;
    EXPECT_TRUE(numberFound) << e.where << ": " << e.name << " answers at " << board->Cell("Number")
                             << ", not " << e.number;
    // Boards in a table without a City column count as being in Sablecove.
    const std::string city = board->table->Column("City") >= 0 ? board->Cell("City") : "Sablecove";
    EXPECT_EQ(e.city, city) << e.where << ": " << e.name;
    EXPECT_EQ(e.local, city == "Sablecove")
        << e.where << ": " << e.name << " is under the wrong heading";
    const auto factsWords = NameWords(board->Cell("Sysop"));
    // Each listed word must begin with a word from the sheet, so "Captain" in the list passes for
    // "Capt" in the sheet, but not the reverse. The list may leave words out, and an entry without
    // a sysop passes.
    for (const std::string& w : NameWords(e.sysop)) {
      const bool known = std::any_of(factsWords.begin(), factsWords.end(),
                                     [&](const std::string& f) { return w.rfind(f, 0) == 0; });
      EXPECT_TRUE(known) << e.where << ": " << e.name << "'s sysop is " << board->Cell("Sysop")
                         << ", not " << e.sysop;
    }
  }
  for (const Table* t : TablesHeaded("Board")) {
    // This is the reverse check, from sheet to list. In a table with a Carrier column a board must
    // be listed exactly when its cell says yes; in a table without one, every board must be
    // listed.
    const bool town = t->Column("Carrier") >= 0;
    for (const auto& row : t->rows) {
      const bool carrier = !town || row[t->Column("Carrier")] == "yes";
      EXPECT_EQ(listed.count(row[0]) == 1, carrier)
          << row[0]
          << (carrier ? " carries Quillwire but is not on" : " does not carry Quillwire but is on")
          << " the carrier list in issue/f/e.txt";
    }
  }
}

TEST(IssueFacts, EveryAdvertGivesItsBoardsNumbersAndSysop) {
  int adverts = 0;
  for (const Table* t : TablesHeaded("Board")) {
    const int advert = t->Column("Advert");
    if (advert < 0) continue;
    for (const auto& row : t->rows) {
      if (row[advert] == "-") continue;
      ++adverts;
      const SourceText& art = IssueText(row[advert]);
      std::set<std::string> own;
      for (const Phone& p : PhonesIn(row[t->Column("Number")])) own.insert(p.written);
      std::string words;
      int numbers = 0;
      for (std::size_t i = 0; i < art.lines.size(); ++i) {
        words += art.lines[i] + "\n";
        for (const Phone& p : PhonesIn(art.lines[i])) {
          ++numbers;
          EXPECT_EQ(own.count(p.written), 1u)
              << Where(art, i) << ": " << p.written << " is not " << row[0] << "'s ("
              << row[t->Column("Number")] << ")";
        }
      }
      EXPECT_GT(numbers, 0) << "issue/" << row[advert] << " gives no number for " << row[0];
      // Only the part of the Sysop cell before its first comma has to appear in the artwork; with
      // no comma the whole cell counts. The search is case-sensitive and also accepts a match
      // inside a longer word.
      for (const std::string& w :
           NameWords(row[t->Column("Sysop")].substr(0, row[t->Column("Sysop")].find(','))))
        EXPECT_NE(words.find(w), std::string::npos)
            << "issue/" << row[advert] << " does not name " << row[0] << "'s sysop, "
            << row[t->Column("Sysop")];
    }
  }
  EXPECT_EQ(adverts, 10) << "issue/FACTS.md should name the ten advertisements of section B";
}

TEST(IssueFacts, WeekdaysAreTheFactsSheetsCalendar) {
  const chr::year_month_day issue = FactDate("On the boards");
  const int year = static_cast<int>(issue.year());
  // "Monday, March 1", "THURSDAY, MARCH 11", "Saturday, March 20, 1993"; and message headers,
  // "Sun 10 Jan 93".
  static const std::regex longForm(
      std::string("\\b(Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday),? ") +
          kMonthPattern + " (\\d{1,2})\\b(?:,? (\\d{4}))?",
      std::regex::icase);
  // The two-digit year is added to 1900 below: "Sun 10 Jan 93" is read as January 10, 1993, which
  // was a Sunday.
  static const std::regex header(
      "\\b(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (\\d\\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "(\\d\\d)\\b");
  int checked = 0;
  for (const SourceText& t : IssueTexts()) {
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
      const std::string& line = t.lines[i];
      for (auto it = std::sregex_iterator(line.begin(), line.end(), longForm);
           it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const int y = m[4].matched ? std::stoi(m[4]) : year;
        const auto ymd = Date(y, MonthNumber(m[2]), std::stoi(m[3]));
        ++checked;
        // ok() is asked first, so an impossible date such as February 30 fails here and is not
        // judged by the weekday of another day.
        EXPECT_TRUE(ymd.ok() && WeekdayOf(ymd) == static_cast<unsigned>(WeekdayNumber(m[1])))
            << Where(t, i) << ": " << m.str() << " is not a " << m[1].str() << " in " << y;
      }
      for (auto it = std::sregex_iterator(line.begin(), line.end(), header);
           it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const auto ymd = Date(1900 + std::stoi(m[4]), MonthNumber(m[3]), std::stoi(m[2]));
        ++checked;
        EXPECT_TRUE(ymd.ok() && WeekdayOf(ymd) == static_cast<unsigned>(WeekdayNumber(m[1])))
            << Where(t, i) << ": " << m.str() << " is not a " << m[1].str();
        // A reprinted thread is this winter's: posted in the three months before the issue.
        EXPECT_LE(chr::sys_days{ymd}, chr::sys_days{issue})
            << Where(t, i) << ": a message posted after the issue";
        // The bound is exclusive: 91 days before the issue passes, 92 fails.
        EXPECT_GT(chr::sys_days{ymd}, chr::sys_days{issue} - chr::days{92})
            << Where(t, i) << ": a message posted long before the issue";
      }
    }
  }
  EXPECT_GT(checked, 10) << "no dates with weekdays were found in the issue";
}

// A letter's date stands alone on its line: "November 30, 1992". Nobody writes after the issue.
TEST(IssueFacts, NoLetterIsDatedAfterTheIssue) {
  const chr::year_month_day issue = FactDate("On the boards");
  // The pattern spans the whole line and allows only leading spaces, so a date inside a sentence
  // is not taken for a letter's.
  static const std::regex letterDate(std::string("^ *") + kMonthPattern + " (\\d{1,2}), (\\d{4})$");
  int letters = 0;
  for (const SourceText& t : IssueTexts()) {
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
      std::smatch m;
      if (!std::regex_match(t.lines[i], m, letterDate)) continue;
      ++letters;
      const auto ymd = Date(std::stoi(m[3]), MonthNumber(m[1]), std::stoi(m[2]));
      EXPECT_TRUE(ymd.ok()) << Where(t, i);
      EXPECT_LE(chr::sys_days{ymd}, chr::sys_days{issue})
          << Where(t, i) << ": " << Trim(t.lines[i]) << " is after the issue went on the boards";
    }
  }
  EXPECT_GE(letters, 4) << "the sample letters of issue/v/a.txt were not found";
}

// The calendar on Announcements page 3: every day of each month under its weekday, in the
// sheet's year.
TEST(IssueFacts, TheAnnouncedCalendarIsTheFactsSheetsYear) {
  const int year = static_cast<int>(FactDate("On the boards").year());
  const SourceText& page = IssueText("a/3.art");
  std::size_t heading = 0;
  std::vector<int> months;
  // Once the month names are found, the increment still runs before the condition ends the loop.
  // The index therefore stops on the row after them, which should hold the weekday letters.
  for (; heading < page.lines.size() && months.empty(); ++heading) {
    static const std::regex name("\\b[A-Z]{3,9}\\b");
    const std::string& l = page.lines[heading];
    for (auto it = std::sregex_iterator(l.begin(), l.end(), name); it != std::sregex_iterator();
         ++it)
      if (MonthNumber(it->str()) != 0) months.push_back(MonthNumber(it->str()));
  }
  ASSERT_EQ(months.size(), 2u) << "issue/a/3.art: no row naming two months";
  const std::string& days = page.lines.at(heading);  // "   S  M  T  W  T  F  S     S  M ..."
  std::vector<std::size_t> columns;                  // 7 per month, where each weekday's letter is
  for (std::size_t c = 0; c < days.size() && columns.size() < 14; ++c)
    if (std::string_view("SMTWF").find(days[c]) != std::string_view::npos) columns.push_back(c);
  ASSERT_EQ(columns.size(), 14u) << Where(page, heading) << ": not two rows of weekday letters";
  std::map<int, std::set<int>> seen;
  for (std::size_t i = heading + 1; i < page.lines.size(); ++i) {
    const std::string& l = page.lines[i];
    static const std::regex number("\\d+");
    bool any = false;
    for (auto it = std::sregex_iterator(l.begin(), l.end(), number); it != std::sregex_iterator();
         ++it) {
      // Dates are matched by their last digit: a "14" at positions 5 and 6 belongs to the letter
      // at 6. A number ending under no letter is ignored.
      const std::size_t last = static_cast<std::size_t>(it->position() + it->length() - 1);
      const auto col = std::find(columns.begin(), columns.end(), last);
      if (col == columns.end()) continue;
      any = true;
      // k runs from 0 to 13: k / 7 picks the month and k % 7 the weekday, so k = 9 is a Tuesday in
      // the second month.
      const auto k = static_cast<std::size_t>(col - columns.begin());
      const int month = months[k / 7], day = std::stoi(it->str());
      const auto ymd = Date(year, month, day);
      EXPECT_TRUE(ymd.ok() && WeekdayOf(ymd) == k % 7)
          << Where(page, i) << ": " << kMonths[month - 1] << " " << day
          << " is not under its weekday in " << year;
      seen[month].insert(day);
    }
    // The first row without a date under a letter ends the calendar, so numbers in text further
    // down are not read as days.
    if (!any) break;
  }
  for (int month : months) {
    // The library supplies the month's length, leap years included. The days seen are a set, so a
    // day printed twice counts once and cannot hide a missing one.
    const auto last = chr::year_month_day_last{
        chr::year{year}, chr::month_day_last{chr::month{static_cast<unsigned>(month)}}};
    EXPECT_EQ(seen[month].size(), static_cast<unsigned>(last.day()))
        << "issue/a/3.art: " << kMonths[month - 1] << " " << year << " has "
        << static_cast<unsigned>(last.day()) << " days";
  }
}

// Wherever the issue names a date for a deadline, it is the next issue's deadline.
TEST(IssueFacts, EveryDeadlineIsTheNextOne) {
  const chr::year_month_day deadline = FactDate("Next deadline");
  static const std::regex date(std::string(kMonthPattern) + " (\\d{1,2})\\b", std::regex::icase);
  int deadlines = 0;
  for (const SourceText& t : IssueTexts()) {
    std::string text;
    std::vector<std::size_t> lineAt;  // where each line starts in text
    // Joining the lines with a space lets a date broken across two lines still match.
    for (const std::string& l : t.lines) {
      lineAt.push_back(text.size());
      text += l + " ";
    }
    const std::string lower = Lower(text);
    for (std::size_t at = lower.find("deadline"); at != std::string::npos;
         at = lower.find("deadline", at + 1)) {
      ++deadlines;
      std::smatch m;
      // The first month and day within 240 characters of the word is taken as its date; near the
      // end of the text substr simply returns less. A mention with no date in reach is counted but
      // not checked.
      const std::string after = text.substr(at, 240);
      if (!std::regex_search(after, m, date)) continue;
      // upper_bound finds the first line that starts after the word, so the line before it holds
      // the word. With starts 0, 41 and 90 and the word at 50, it finds index 2 and the answer is
      // 1. The first start is 0, so the subtraction cannot wrap.
      const std::size_t line =
          static_cast<std::size_t>(std::upper_bound(lineAt.begin(), lineAt.end(), at) -
                                   lineAt.begin()) -
          1;
      EXPECT_TRUE(MonthNumber(m[1]) == static_cast<int>(static_cast<unsigned>(deadline.month())) &&
                  std::stoi(m[2]) == static_cast<int>(static_cast<unsigned>(deadline.day())))
          << Where(t, line) << ": a deadline of " << m.str() << ", but the next deadline is "
          << FactLine("Next deadline");
    }
  }
  EXPECT_GE(deadlines, 4) << "no deadlines were found in the issue";
}

TEST(IssueFacts, NoBritishSpelling) {
  const auto tables = TablesHeaded("British");
  ASSERT_EQ(tables.size(), 1u) << "issue/FACTS.md has no spelling table";
  ASSERT_GT(tables[0]->rows.size(), 20u);
  auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (const SourceText& t : IssueTexts()) {
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
      const std::string line = Lower(t.lines[i]);
      for (const auto& row : tables[0]->rows) {
        std::string form = Lower(row[0]);
        // A trailing * marks a stem: "colour*" also catches "coloured", while plain "colour"
        // matches that word alone.
        const bool stem = !form.empty() && form.back() == '*';
        if (stem) form.pop_back();
        for (std::size_t at = line.find(form); at != std::string::npos;
             at = line.find(form, at + 1)) {
          const std::size_t end = at + form.size();
          // A letter just before means the match lies inside another word. A letter just after
          // rules it out only for a form that is not a stem.
          if ((at > 0 && isLetter(line[at - 1])) ||
              (!stem && end < line.size() && isLetter(line[end])))
            continue;
          ADD_FAILURE() << Where(t, i) << ": \"" << t.lines[i].substr(at, form.size())
                        << "\" is British; write " << row[1];
        }
      }
    }
  }
}

}  // namespace
