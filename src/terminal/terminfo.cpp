// The compiled terminfo format: a header of six little-endian 16-bit numbers (magic, the sizes
// of the names, booleans, numbers, string offsets and string table), then those sections in
// that order, with one pad byte before the numbers when they would start at an odd offset.
// Capabilities sit at fixed positions in each section; absent ones are -1, cancelled ones -2.
#include "terminal/terminfo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace terminal::terminfo {

namespace {

constexpr int kLegacyMagic = 0432;     // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
// An entry is at most 32768 bytes; anything larger is not one.
constexpr std::size_t kLargestEntry = 32768;

// Positions in the boolean, number and string sections.
constexpr int kBackColourErase = 28;  // bce
constexpr int kMaxColours = 13;       // colors
constexpr int kCursorAddress = 10;    // cup
constexpr int kEnterAltCharset = 25;  // smacs
constexpr int kExitAltCharset = 38;   // rmacs
constexpr int kRepeatChar = 121;      // rep
constexpr int kAcsChars = 146;        // acsc
constexpr int kEnableAcs = 155;       // enacs

int Short(std::span<const std::uint8_t> b, std::size_t at) {
  const int value = b[at] | (b[at + 1] << 8);
  return value >= 0x8000 ? value - 0x10000 : value;
}

long Long(std::span<const std::uint8_t> b, std::size_t at) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
      (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
  return static_cast<long>(static_cast<std::int32_t>(value));
}

// A string capability without its padding ("$<5>" or "$<2*/>"), which is a delay, not bytes.
std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const std::size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

struct Sections {
  std::size_t booleans, booleanCount;
  std::size_t numbers, numberCount, numberSize;
  std::size_t offsets, offsetCount;
  std::size_t table, tableSize;
};

// The sections' places, or nothing when the header does not describe a file of this size.
std::optional<Sections> Locate(std::span<const std::uint8_t> b) {
  if (b.size() < 12 || b.size() > kLargestEntry) return std::nullopt;
  const int magic = Short(b, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(b, 2), booleans = Short(b, 4), numbers = Short(b, 6);
  const int offsets = Short(b, 8), table = Short(b, 10);
  if (names < 0 || booleans < 0 || numbers < 0 || offsets < 0 || table < 0) return std::nullopt;
  Sections s{};
  s.numberSize = magic == kLegacyMagic ? 2 : 4;
  s.booleans = 12 + static_cast<std::size_t>(names);
  s.booleanCount = static_cast<std::size_t>(booleans);
  s.numbers = s.booleans + s.booleanCount;
  if (s.numbers % 2 != 0) ++s.numbers;
  s.numberCount = static_cast<std::size_t>(numbers);
  s.offsets = s.numbers + s.numberCount * s.numberSize;
  s.offsetCount = static_cast<std::size_t>(offsets);
  s.table = s.offsets + s.offsetCount * 2;
  s.tableSize = static_cast<std::size_t>(table);
  if (s.table + s.tableSize > b.size()) return std::nullopt;
  return s;
}

bool Boolean(std::span<const std::uint8_t> b, const Sections& s, int index) {
  return static_cast<std::size_t>(index) < s.booleanCount && b[s.booleans + index] == 1;
}

long Number(std::span<const std::uint8_t> b, const Sections& s, int index) {
  if (static_cast<std::size_t>(index) >= s.numberCount) return -1;
  const std::size_t at = s.numbers + static_cast<std::size_t>(index) * s.numberSize;
  return s.numberSize == 2 ? Short(b, at) : Long(b, at);
}

// A string capability; nothing when absent, cancelled or broken.
std::optional<std::string> String(std::span<const std::uint8_t> b, const Sections& s, int index) {
  if (static_cast<std::size_t>(index) >= s.offsetCount) return std::nullopt;
  const int offset = Short(b, s.offsets + static_cast<std::size_t>(index) * 2);
  if (offset < 0 || static_cast<std::size_t>(offset) >= s.tableSize) return std::nullopt;
  std::string text;
  for (std::size_t at = s.table + static_cast<std::size_t>(offset);; ++at) {
    if (at >= s.table + s.tableSize) return std::nullopt;  // no NUL before the table's end
    if (b[at] == 0) break;
    text += static_cast<char>(b[at]);
  }
  return text;
}

void AddSystemFolders(std::vector<std::string>& folders) {
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    folders.emplace_back(folder);
  }
}

// An entry's bytes. Only a regular file is read: a FIFO or a link to a terminal would block the
// start before anything is drawn (and take the reader's keys), so it is looked at before it is
// opened, opened without blocking, and looked at again once open.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(kLargestEntry + 1);
  std::size_t n = 0;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    while (n < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + n, bytes.size() - n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      n += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  if (n == 0 || n > kLargestEntry) return std::nullopt;
  bytes.resize(n);
  return bytes;
}

}  // namespace

std::optional<Entry> ParseEntry(std::span<const std::uint8_t> bytes) {
  const std::optional<Sections> s = Locate(bytes);
  if (!s) return std::nullopt;
  Entry entry;
  entry.backColourErase = Boolean(bytes, *s, kBackColourErase);
  const long colours = Number(bytes, *s, kMaxColours);
  entry.colours = colours < 0 ? -1 : static_cast<int>(colours > 0x1000000 ? 0x1000000 : colours);
  entry.canMoveCursor = String(bytes, *s, kCursorAddress).has_value();
  entry.repeatCharacter = String(bytes, *s, kRepeatChar).value_or("");
  entry.lineDrawing = String(bytes, *s, kAcsChars).value_or("");
  entry.enterLineDrawing = WithoutPadding(String(bytes, *s, kEnterAltCharset).value_or(""));
  entry.exitLineDrawing = WithoutPadding(String(bytes, *s, kExitAltCharset).value_or(""));
  entry.enableLineDrawing = WithoutPadding(String(bytes, *s, kEnableAcs).value_or(""));
  return entry;
}

std::vector<std::string> SearchFolders(const char* terminfo, const char* home,
                                       const char* terminfoDirs) {
  std::vector<std::string> folders;
  if (terminfo != nullptr && *terminfo != '\0') folders.emplace_back(terminfo);
  if (home != nullptr && *home != '\0') folders.push_back(std::string(home) + "/.terminfo");
  bool systemAdded = false;
  if (terminfoDirs != nullptr && *terminfoDirs != '\0') {
    std::string_view rest = terminfoDirs;
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (folder.empty()) {
        if (!systemAdded) AddSystemFolders(folders);
        systemAdded = true;
      } else {
        folders.emplace_back(folder);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!systemAdded) AddSystemFolders(folders);
  return folders;
}

std::optional<Entry> FindEntry(std::string_view name, const std::vector<std::string>& folders) {
  if (name.empty() || name.size() > 255 || name.front() == '.' ||
      name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name.front()));
  for (const std::string& folder : folders) {
    // The first character names the subfolder; file systems that ignore case use its hex form.
    for (const std::string& sub : {std::string(1, name.front()), std::string(hex)}) {
      const std::optional<std::vector<std::uint8_t>> bytes =
          ReadSmallFile(folder + "/" + sub + "/" + std::string(name));
      if (!bytes) continue;
      if (std::optional<Entry> entry = ParseEntry(*bytes)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace terminal::terminfo
