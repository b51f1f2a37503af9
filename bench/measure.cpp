// Figures of the whole program, each beside its yardstick in the same run.
//
// On a pseudo-terminal, as a reader's terminal runs it (the frames the reader sends, whole):
//   start-up to a complete Page One at 80x25, against `less` showing a one-page file;
//   key to complete frame for a menu change and for a page turn, against less's page turn;
//   bytes sent for Page One's first frame against its Screen, for a page turn, and for a
//   25-page walk at 100x30, against the pages' text;
//   the animated title's drawing time.
// With output piped (no terminal: nothing is paced, frames are written as they come):
//   start-up to Page One against /bin/true, in 400 interleaved pairs; peak resident memory; the
//   stripped binary's size.
//
//   measure QUILLWIRE_BINARY [RUNS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "content/shell_texts.h"
#include "content/units.h"
#include "e2e/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ---- On a pseudo-terminal ----

// The time from the start to the last byte of the first screen, and the bytes.
struct Shown {
  double ms = 0;
  std::size_t bytes = 0;
};

pty::Session StartOrDie(const std::vector<std::string>& argv, int columns, int rows) {
  pty::Session session;
  if (!pty::Start(session, argv, columns, rows)) {
    std::fprintf(stderr, "cannot start %s on a pseudo-terminal\n", argv[0].c_str());
    std::exit(2);
  }
  return session;
}

Shown StartUp(const std::vector<std::string>& argv) {
  pty::Session session = StartOrDie(argv, 80, 25);
  const std::string out = pty::ReadUntilWaiting(session);
  Shown shown{Ms(session.lastByte - session.started), out.size()};
  pty::End(session);
  return shown;
}

// Sends the key and reads the whole answer; the time from the key to its last byte.
Shown KeyToFrame(pty::Session& session, const std::string& key) {
  const Clock::time_point sent = Clock::now();
  pty::Send(session, key);
  const std::string out = pty::ReadUntilWaiting(session);
  return {out.empty() ? 0 : Ms(session.lastByte - sent), out.size()};
}

// Times `key` `runs` times, with `back` (untimed) after each to return to where it started.
std::vector<Shown> KeyRuns(pty::Session& session, const std::string& key, const std::string& back,
                           int runs) {
  std::vector<Shown> all;
  for (int i = 0; i < runs; ++i) {
    all.push_back(KeyToFrame(session, key));
    KeyToFrame(session, back);
  }
  return all;
}

double MedianMs(const std::vector<Shown>& runs) {
  std::vector<double> ms;
  for (const Shown& s : runs) ms.push_back(s.ms);
  return Median(ms);
}

// A page's lines as the reader sees them, in UTF-8, without the clear-screen sequence.
std::string VisibleText(content::Screen page) {
  return console::Cp437ToUtf8(std::string(page).substr(4));
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/quillwire-measure-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path) << text;
  return path;
}

void PrintRatio(const char* what, double reader, double yardstick, const char* unit,
                const char* against) {
  std::printf("%-44s %9.2f %s   %-34s %9.2f %s   ratio %.2f\n", what, reader, unit, against,
              yardstick, unit, reader / yardstick);
}

struct Files {
  std::string onePage;    // one text page, for less's first screen
  std::string manyPages;  // section V's longest article, for less's page turns
};

// Start-up, interleaved, so that a busy moment of the machine weighs on both alike.
void StartUpFigures(const std::string& binary, const Files& files, int runs) {
  std::vector<double> reader, less;
  Shown readerStart;
  for (int i = 0; i < runs; ++i) {
    readerStart = StartUp({binary, "/0"});
    reader.push_back(readerStart.ms);
    less.push_back(StartUp({"/usr/bin/less", files.onePage}).ms);
  }
  PrintRatio("start-up to a complete Page One, 80x25", Median(reader), Median(less), "ms",
             "less, first screen of one page");
  const double screen = static_cast<double>(console::Cp437ToUtf8(content::kPageOneScreen).size());
  PrintRatio("bytes, start-up to Page One (full repaint)", static_cast<double>(readerStart.bytes),
             screen, "B ", "its Screen as UTF-8");
  // The same in the terminal's own 16 colours, as on the Linux console.
  const Shown sixteen = StartUp({"/usr/bin/env", "TERM=linux", binary, "/0"});
  PrintRatio("bytes, the same in 16 colours (TERM=linux)", static_cast<double>(sixteen.bytes),
             screen, "B ", "its Screen as UTF-8");
}

// A key to its complete frame: a menu change and a page turn, against less's page turn.
void KeyFigures(const std::string& binary, const Files& files, int runs) {
  pty::Session pager = StartOrDie({"/usr/bin/less", files.manyPages}, 80, 25);
  pty::ReadUntilWaiting(pager);
  const std::vector<Shown> lessTurns = KeyRuns(pager, " ", "b", runs);  // Space forward, b back
  pty::End(pager);

  // Page One to section E's menu and back; page 1 to 2 of its first article and back.
  pty::Session session = StartOrDie({binary, "/0"}, 80, 25);
  pty::ReadUntilWaiting(session);
  const std::vector<Shown> menus = KeyRuns(session, "e", "r", runs);
  KeyToFrame(session, "e");
  KeyToFrame(session, "a");
  const std::vector<Shown> turns = KeyRuns(session, "d", "u", runs);
  pty::End(session);
  PrintRatio("key to complete frame, menu change (E)", MedianMs(menus), MedianMs(lessTurns), "ms",
             "less, page turn");
  PrintRatio("key to complete frame, page turn", MedianMs(turns), MedianMs(lessTurns), "ms",
             "less, page turn");

  // less showing the same page as the reader shows it: the page, then its prompt.
  const std::string page = VisibleText(content::kUnitE.articles[0].pages[1]);
  const std::string shown =
      WriteFile("shown-page.txt", page + "\n" + std::string(content::kPagePrompt) + "\n");
  pty::Session same = StartOrDie({"/usr/bin/less", shown}, 80, 25);
  const std::size_t lessPage = pty::ReadUntilWaiting(same, milliseconds(150), seconds(2)).size();
  pty::End(same);
  unlink(shown.c_str());
  PrintRatio("bytes, page turn (E, page 1 to 2)", static_cast<double>(turns.front().bytes),
             static_cast<double>(lessPage), "B ", "less showing the same page");
  std::printf("  (the page's text is %zu bytes; less sends %zu for its page turn of 22 lines)\n",
              page.size(), lessTurns.front().bytes);
}

// A walk of 25 pages at 100x30: the first page of V's longest article, then 24 page turns.
void WalkFigure(const std::string& binary) {
  const content::Article& longest = content::kUnitV.articles[0];
  pty::Session wide = StartOrDie({binary, "/0"}, 100, 30);
  pty::ReadUntilWaiting(wide);
  KeyToFrame(wide, "v");
  std::size_t walk = KeyToFrame(wide, "a").bytes;
  std::size_t walkText = VisibleText(longest.pages[0]).size();
  for (std::size_t page = 1; page < 25; ++page) {
    walk += KeyToFrame(wide, "d").bytes;
    walkText += VisibleText(longest.pages[page]).size();
  }
  pty::End(wide);
  PrintRatio("bytes, 25-page walk at 100x30 (V, A)", static_cast<double>(walk),
             static_cast<double>(walkText), "B ", "the 25 pages' text");
}

// The title: from its first byte to its last, drawn stroke by stroke.
void TitleFigure(const std::string& binary) {
  pty::Session title = StartOrDie({binary}, 80, 25);
  pty::ReadBytes(title, 1, std::chrono::seconds(5));
  const Clock::time_point first = title.lastByte;
  pty::ReadUntilWaiting(title, milliseconds(500));
  std::printf("%-44s %9.2f s\n", "the title's drawing time", Ms(title.lastByte - first) / 1000);
  pty::End(title);
}

void OnAPty(const std::string& binary, int runs) {
  std::string manyPages;
  for (content::Screen page : content::kUnitV.articles[0].pages) manyPages += VisibleText(page);
  const Files files{WriteFile("one-page.txt", VisibleText(content::kUnitE.articles[0].pages[1])),
                    WriteFile("many-pages.txt", manyPages)};
  ::unsetenv("LESS");
  ::unsetenv("LESSOPEN");
  ::unsetenv("LESSCLOSE");
  ::setenv("LESSHISTFILE", "-", 1);
  StartUpFigures(binary, files, runs);
  KeyFigures(binary, files, runs);
  WalkFigure(binary);
  TitleFigure(binary);
  unlink(files.onePage.c_str());
  unlink(files.manyPages.c_str());
}

// ---- Output piped ----

constexpr int kStartUpPairs = 400;

struct Run {
  std::string output;
  long maxRssKb = 0;
};

// Runs the program with `input` on standard input, one key every 40 ms as a person would type
// (keys typed ahead are discarded by the reader), then end of input; standard output goes to a
// pipe, and what it wrote comes back.
Run RunWith(const std::vector<std::string>& argv, const std::string& input, bool keepOutput) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  for (char key : input) {
    usleep(40000);
    if (write(in[1], &key, 1) < 0) std::exit(2);
  }
  if (!input.empty()) usleep(40000);
  close(in[1]);
  Run run;
  char buffer[65536];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    if (keepOutput) run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.maxRssKb = usage.ru_maxrss;
  return run;
}

double SecondsOfOneRun(const std::vector<std::string>& argv) {
  const auto start = Clock::now();
  RunWith(argv, "", false);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long FileSize(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

// Start-up in interleaved pairs of direct runs, the reader then /bin/true, so that a busy moment
// of the machine weighs on both alike; the mean of each.
void Piped(const std::string& binary, int pairs) {
  double reader = 0, truth = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    reader += SecondsOfOneRun({binary, "/0"});
    truth += SecondsOfOneRun({"/bin/true"});
  }
  PrintRatio("piped: start-up to Page One, input closed", reader / pairs * 1e3, truth / pairs * 1e3,
             "ms", "/bin/true");

  std::string keys = "va";
  keys.append(27, 'd');
  keys += "\x1brq";
  const Run longest = RunWith({binary, "/0"}, keys, false);
  std::printf("piped: peak resident memory, 28 pages read   %6ld KiB   /bin/true %ld KiB\n",
              longest.maxRssKb, RunWith({"/bin/true"}, "", false).maxRssKb);

  const std::string stripped = "/tmp/quillwire-stripped-" + std::to_string(getpid());
  const std::string command = "strip -o " + stripped + " " + binary;
  if (std::system(command.c_str()) == 0) {
    std::printf("stripped binary: %ld bytes\n", FileSize(stripped));
    unlink(stripped.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure QUILLWIRE_BINARY [RUNS]\n");
    return 2;
  }
  const std::string binary = argv[1];
  const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 21;
  if (access("/usr/bin/less", X_OK) != 0) {
    std::fprintf(stderr, "the yardstick needs less (apt-get install -y less)\n");
    return 2;
  }
  OnAPty(binary, runs);
  Piped(binary, kStartUpPairs);
  return 0;
}
