// Figures of the whole program, each beside its yardstick in the same run:
//   start-up to Page One (quiet mode, input closed at once) against /bin/true;
//   bytes sent for a page turn and for a full repaint against the page's visible text;
//   peak resident memory; the size of the stripped binary.
//
//   measure QUILLWIRE_BINARY [RUNS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "content/units.h"

namespace {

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

double SecondsPerRun(const std::vector<std::string>& argv, int runs) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) RunWith(argv, "", false);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// The page as a reader sees it: its lines in UTF-8, without the clear-screen sequence.
std::string VisibleText(content::Screen page) {
  return console::Cp437ToUtf8(std::string(page).substr(4));
}

long FileSize(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure QUILLWIRE_BINARY [RUNS]\n");
    return 2;
  }
  const std::string binary = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 200;

  // Interleaved rounds, so that a busy moment of the machine weighs on both alike.
  double reader = 0, truth = 0;
  for (int round = 0; round < 5; ++round) {
    reader += SecondsPerRun({binary, "/0"}, runs / 5);
    truth += SecondsPerRun({"/bin/true"}, runs / 5);
  }
  std::printf("start-up to Page One: %.3f ms, /bin/true %.3f ms, ratio %.2f\n", reader / 5 * 1e3,
              truth / 5 * 1e3, reader / truth);

  // Section E, article A: its first page, then a page turn to the second.
  const Run opened = RunWith({binary, "/0"}, "ea", true);
  const Run turned = RunWith({binary, "/0"}, "ead", true);
  const std::size_t turn = turned.output.size() - opened.output.size();
  const std::string second = VisibleText(content::kUnitE.articles[0].pages[1]);
  std::printf("page turn: %zu bytes sent, page text %zu bytes, ratio %.2f\n", turn, second.size(),
              static_cast<double>(turn) / static_cast<double>(second.size()));
  const Run first = RunWith({binary, "/0"}, "", true);
  const std::string pageOne = console::Cp437ToUtf8(content::kPageOneScreen);
  std::printf("full repaint of Page One: %zu bytes sent (its Screen holds %zu bytes as UTF-8)\n",
              first.output.size(), pageOne.size());

  std::string keys = "va";
  keys.append(27, 'd');
  keys += "\x1brq";
  const Run longest = RunWith({binary, "/0"}, keys, false);
  std::printf("peak resident memory: %ld KiB after reading 28 pages; /bin/true %ld KiB\n",
              longest.maxRssKb, RunWith({"/bin/true"}, "", false).maxRssKb);

  const std::string stripped = "/tmp/quillwire-stripped-" + std::to_string(getpid());
  const std::string command = "strip -o " + stripped + " " + binary;
  if (std::system(command.c_str()) == 0) {
    std::printf("stripped binary: %ld bytes\n", FileSize(stripped));
    unlink(stripped.c_str());
  }
  return 0;
}
