// Files for the tests: a whole file read or written in one call, whether a name exists, and a
// scratch folder of a test's own. A file that cannot be read reads as empty, which every test
// that reads one tells from what it expected.
#pragma once

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Whether anything (a file, a folder, a link even to nothing) has this name.
inline bool Exists(const std::string& path) {
  struct stat s {};
  return ::lstat(path.c_str(), &s) == 0;
}

// Every name in the folder but . and .., sorted; empty where it cannot be read.
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ISO-8859-1 bytes as UTF-8, by the C library's iconv (what a terminal in that locale shows);
// empty when it cannot.
inline std::string Latin1ToUtf8(const std::string& bytes) {
  iconv_t convert = ::iconv_open("UTF-8", "ISO-8859-1");
  if (convert == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = bytes, out(bytes.size() * 2 + 1, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t done = ::iconv(convert, &from, &left, &to, &room);
  ::iconv_close(convert);
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - room);
  return out;
}

// A folder of the test's own, /tmp/PREFIX-XXXXXX, removed with everything in it at the end, also
// what a test made read-only. Others may enter it (mode 0755): a test may run the program as
// another user there.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix = "qw-test") {
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
    ::chmod(path_.c_str(), 0755);
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
      }
    }
    fs::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
