// Text files for writing. A save never destroys what it replaces: the bytes go to a new file in
// the target's folder, and only when every write, the flush to disk and the close succeeded does
// that file take the target's name (one rename, so a reader of the folder sees the old file or
// the new one, never a part). Only regular files are written: a FIFO, a device, a socket or a
// folder is refused at once, before anything is opened that could block or act.
#include "console/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "console/locale_charset.h"

namespace console {

struct TextFile {
  int fd = -1;
  std::string target;     // the path the finished file is renamed to
  std::string temporary;  // where it is written until then
  bool failed = false;
  std::size_t used = 0;
  char buffer[4096];
};

namespace {

void (*g_fileWritten)(std::string_view path) = nullptr;

// Files live in a small static pool, so that the exit path can find whatever is open.
constexpr int kMaxOpenFiles = 4;
TextFile g_files[kMaxOpenFiles];

// Symbolic links followed at most this deep, as the kernel's own limit for a path.
constexpr int kMaxLinks = 40;
// The permission bits a replaced file keeps (set-id and sticky bits are not carried over).
constexpr mode_t kPermissionBits = 0777;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a save under `path` replaces: symbolic links followed to the file they name, which
// may not exist yet. False when the path cannot be followed (a loop, a folder that cannot be
// read). `existing` tells whether the file is there, `status` what it is.
bool ResolveTarget(std::string path, std::string& target, bool& existing, struct stat& status) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return false;
      existing = false;
      target = path;
      return true;
    }
    if (!S_ISLNK(status.st_mode)) {
      existing = true;
      target = path;
      return true;
    }
    char link[4096];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
    const std::string to(link, static_cast<std::size_t>(length));
    path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
  }
  return false;  // too many links: a loop
}

// Creates a new, empty regular file in the folder, readable and writable as the umask allows,
// and never one that already exists.
int CreateTemporary(const std::string& folder, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long tag = static_cast<unsigned long>(now) ^
                              (static_cast<unsigned long>(::getpid()) << 20) ^ ++counter;
    name = folder + "/.quillwire-" + std::to_string(tag % 1000000000UL);
    const int fd = ::open(name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The replacement gets the old file's permission bits, and its owner where we may set it.
bool CopyOwnership(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    const int changed = ::fchown(fd, old.st_uid, old.st_gid);
    (void)changed;  // only the owner's own user may give a file away; the bits still carry over
  }
  return ::fchmod(fd, old.st_mode & kPermissionBits) == 0;
}

bool WriteOut(TextFile* file) {
  const char* at = file->buffer;
  std::size_t left = file->used;
  file->used = 0;
  while (left > 0 && !file->failed) {
    const ssize_t n = ::write(file->fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file->failed = true;  // a full disk, a quota, a file too large, an I/O error
      break;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return !file->failed;
}

void PutByte(std::uint8_t byte, TextFile* file) {
  if (file->failed) return;
  if (file->used == sizeof file->buffer) WriteOut(file);
  file->buffer[file->used++] = static_cast<char>(byte);
}

// A name in code page 437 as the file system takes it: UTF-8, or where the locale has an 8-bit
// set the bytes of that set, with "_" for a glyph it lacks (only an extended key's scan code can
// put one in a name typed on such a terminal: Alt+End's 159 is "ƒ").
std::string FileSystemName(std::string_view name) {
  const std::optional<EightBitCharset>& charset = LocaleCharset();
  if (!charset.has_value()) return Cp437ToUtf8(name);
  std::string bytes;
  for (const char c : name) {
    const auto glyph = static_cast<std::uint8_t>(c);
    const std::uint8_t own = charset->byteOfGlyph[glyph];
    const bool ascii = glyph >= 0x20 && glyph < 0x7F;
    bytes += ascii ? c : own != 0 ? static_cast<char>(own) : '_';
  }
  return bytes;
}

void Discard(TextFile* file) {
  ::close(file->fd);
  ::unlink(file->temporary.c_str());
  *file = TextFile{};
}

}  // namespace

TextFile* OpenTextForWrite(std::string_view name) {
  if (name.empty()) return nullptr;
  TextFile* slot = nullptr;
  for (TextFile& file : g_files) {
    if (file.fd < 0) {
      slot = &file;
      break;
    }
  }
  if (slot == nullptr) return nullptr;
  std::string target;
  bool existing = false;
  struct stat old {};
  if (!ResolveTarget(FileSystemName(name), target, existing, old)) return nullptr;
  if (existing && !S_ISREG(old.st_mode)) return nullptr;  // a FIFO, device, socket or folder
  // A file we may not write stays as it is, though the folder would let a new one take its name.
  if (existing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(target), temporary);
  if (fd < 0) return nullptr;
  struct stat created {};
  const bool regular = ::fstat(fd, &created) == 0 && S_ISREG(created.st_mode);
  if (!regular || (existing && !CopyOwnership(fd, old))) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return nullptr;
  }
  slot->fd = fd;
  slot->target = std::move(target);
  slot->temporary = std::move(temporary);
  slot->failed = false;
  slot->used = 0;
  return slot;
}

void FilePutChar(std::uint8_t byte, TextFile* file) {
  if (file == nullptr || file->fd < 0) return;
  if (byte == '\n') PutByte('\r', file);  // text mode: a line feed is written as CR LF
  PutByte(byte, file);
}

void FilePutString(std::string_view text, TextFile* file) {
  for (char c : text) FilePutChar(static_cast<std::uint8_t>(c), file);
}

bool CloseFile(TextFile* file) {
  if (file == nullptr || file->fd < 0) return false;
  bool ok = WriteOut(file);
  // On disk before it takes the name: after a crash the name holds the old file or the new one.
  if (ok && ::fsync(file->fd) != 0) ok = false;
  const int fd = file->fd;
  file->fd = -1;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(file->temporary.c_str(), file->target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(file->temporary.c_str());
  const std::string target = std::move(file->target);
  *file = TextFile{};
  if (ok && g_fileWritten != nullptr) g_fileWritten(target);
  return ok;
}

void OnFileWritten(void (*written)(std::string_view path)) {
  g_fileWritten = written;
}

void AbandonTextFiles() {
  for (TextFile& file : g_files) {
    if (file.fd >= 0) Discard(&file);
  }
}

}  // namespace console
