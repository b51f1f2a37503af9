// The whole program in this process on the headless console, driven by terminal bytes through
// the real key decoder: it must end (on Q, I or the end of its keys) with status 0, never crash
// or hang, and every file it saved must be a whole article, with no part of a save left behind.
//
// How a run ends: the program runs on the headless backend's own run (headless::Run), and
// ExitProgram (Q, I, or ReadKey once the keys are used up) ends that run, which returns here
// with the status. Nothing is thrown.
//
// Saves stay in a private folder: the harness works in a fresh folder under $TMPDIR (so give
// the corpus and -artifact_prefix as absolute paths, as tests/fuzz_all.sh does), and no "/"
// ever reaches the save dialog (the byte is taken out before decoding, and an extended key
// whose scan code is "/" is dropped), so every name is a plain name in that folder. Any name
// may be typed, one that looks like a save's temporary file too: what counts as saved is what
// the console reports as written, and anything else in the folder is what a save left.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_buffer.h"
#include "console/key_decoder.h"
#include "console/text_file.h"
#include "headless/headless.h"
#include "shell/program.h"

namespace {

// A byte of the input that is no key: the pause after which held bytes expire (the ESC wait).
constexpr std::uint8_t kPause = 0xFF;
constexpr char kHeader[] = "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine";

// The names of the files the console reported as saved in this run.
std::vector<std::string> g_saved;

void Saved(std::string_view path) {
  g_saved.emplace_back(path);
}

// The program's entry with the command line of one run.
void RunProgram(void* quiet) {
  const char* normal[] = {"quillwire"};
  const char* quietArgs[] = {"quillwire", "/0"};
  if (*static_cast<const bool*>(quiet)) {
    shell::RunMagazine(2, quietArgs);
  } else {
    shell::RunMagazine(1, normal);
  }
}

// The folder every save of every run lands in, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qw-fuzz-program-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    return pattern;
  }();
  return folder;
}

// Terminal bytes to the PC keys the headless console is given, each key a batch of its own.
void PushDecodedKeys(std::string_view input) {
  console::KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  std::string chunk;
  auto decode = [&](bool pause) {
    console::FeedKeys(decoder, chunk, keys);
    if (pause) console::ExpireKeys(decoder, keys);
    chunk.clear();
  };
  for (char c : input) {
    if (static_cast<std::uint8_t>(c) == kPause) {
      decode(true);
    } else if (c != '/') {
      chunk += c;
    }
  }
  decode(true);
  std::string_view decoded(reinterpret_cast<const char*>(keys.data()), keys.size());
  std::string pc;
  for (std::size_t length = 0; !decoded.empty(); decoded.remove_prefix(length)) {
    length = console::PcKeyLength(decoded);
    if (decoded.substr(0, length) != std::string_view("\0/", 2)) pc += decoded.substr(0, length);
  }
  headless::PushKeys(pc);
}

// Every file in the folder must be one that a save reported, a whole saved article with the
// header first; anything else was left by a save (its temporary file). The folder is emptied
// for the next run.
void CheckAndClearFolder() {
  DIR* dir = opendir(".");
  if (dir == nullptr) std::abort();
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    if (std::find(g_saved.begin(), g_saved.end(), name) == g_saved.end()) {
      std::fprintf(stderr, "%s was left in the folder by a save that did not finish\n",
                   name.c_str());
      std::abort();
    }
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().rfind(kHeader, 0) != 0) {
      std::fprintf(stderr, "the folder holds %s, which is no whole saved article\n", name.c_str());
      std::abort();
    }
    unlink(name.c_str());
  }
  g_saved.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Folder();
  // The first byte picks the mode; the rest is what the terminal sends.
  bool quiet = (data[0] & 1) != 0;
  headless::Start();
  console::OnFileWritten(Saved);
  PushDecodedKeys(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const headless::RunEnd end = headless::Run(RunProgram, &quiet);
  if (!end.exited || end.status != 0) {
    std::fprintf(stderr, "the program %s with status %d\n", end.exited ? "ended" : "returned",
                 end.status);
    std::abort();
  }
  CheckAndClearFolder();
  return 0;
}
