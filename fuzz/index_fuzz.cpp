// Any text as the issue's index files: Page One's (shell/index.txt) and one section's
// (e/index.txt), split at the first 0xFF byte, read by the compiler's catalogue from a folder
// of this run's own. No crash, and the answer is one of two: a plan and no message, or no plan
// and at least one message, each naming a file of the issue and saying what is wrong.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "compiler/catalogue.h"

namespace {

namespace fs = std::filesystem;

// A fresh issue folder under $TMPDIR, made once and written again for every input.
const fs::path& Issue() {
  static const fs::path issue = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qw-fuzz-index-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path folder = fs::path(pattern) / "issue";
    fs::create_directories(folder / "shell");
    fs::create_directories(folder / "e");
    return folder;
  }();
  return issue;
}

void Write(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xff');
  Write(Issue() / "shell" / "index.txt", input.substr(0, split));
  Write(Issue() / "e" / "index.txt",
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  qwc::Diagnostics diagnostics;
  const auto plan = qwc::ReadCatalogue(Issue(), diagnostics);
  if (plan.has_value() != diagnostics.Empty()) std::abort();
  const std::string root = Issue().string();
  for (const qwc::Diagnostic& d : diagnostics.All()) {
    if (d.message.empty() || d.line < 0 || d.file.rfind(root, 0) != 0) std::abort();
  }
  return 0;
}
