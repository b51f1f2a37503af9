// Any page through PageWriter: no crash, and the file holds exactly what the conversion rules
// give, computed here a second, simpler way.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "headless/headless.h"
#include "reader/article_export.h"

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The rules, stated plainly: drop ESC up to a letter; CR before a line feed or past column 80;
// the file's text mode turns every line feed into CR LF.
std::string Expected(const std::string& page) {
  std::string out;
  int column = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(page[i]);
    if (c == 27) {
      ++i;
      while (i < page.size() && !IsLetter(page[i])) ++i;
      continue;
    }
    if (column >= 80 || c == '\n') {
      out += '\r';
      column = 0;
    }
    if (c == '\n') out += '\r';
    out += static_cast<char>(c);
    ++column;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string page(reinterpret_cast<const char*>(data), size);
  page = page.substr(0, page.find('\0'));  // a Screen ends at its NUL
  // The harness works in a folder of its own under $TMPDIR and saves under a one-letter name,
  // so that the name fits the dialog whatever TMPDIR is.
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");  // tests/fuzz_all.sh gives each run its own
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qw-fuzz-page-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) std::abort();
    return std::string("p");
  }();
  headless::Start("\r");
  headless::PushKeys(path + "\r");
  if (reader::SaveDialog() != 0) std::abort();
  reader::PageWriter(page.c_str());
  reader::CloseSaveFile();
  std::ifstream in(path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  const std::string header =
      "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine\r\n\r\n";
  if (file.str() != header + Expected(page)) std::abort();
  return 0;
}
