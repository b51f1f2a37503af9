// Text files for writing. A save never destroys what it replaces: the bytes go to a new file in
// the target's folder, and only when every write, the flush to disk and the close succeeded does
// that file take the target's name (one rename, so a reader of the folder sees the old file or
// the new one, never a part). Only regular files are written: a FIFO, a device, a socket or a
// folder is refused at once, before anything is opened that could block or act.
//
// The target's folder is opened once and every later step names files relative to it, never
// through a link: the program follows a symbolic link itself (so that the link stays a link and
// the file it names is replaced), and follows it only where the kernel's own rule for shared
// folders would.
#include "console/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/locale_charset.h"

namespace console {

namespace {

// One extended attribute of a replaced file (its POSIX ACL is one: system.posix_acl_access).
struct Attribute {
  std::string name;
  std::string value;
};

}  // namespace

struct TextFile {
  int fd = -1;
  int folder = -1;                    // the target's folder, open for the whole save
  std::string name;                   // the target's name in that folder
  std::string target;                 // the target's path, for the written-file hook
  std::string temporary;              // the temporary file's name in the folder
  bool replacing = false;             // whether a file of that name is replaced (else one is made)
  struct stat old {};                 // the replaced file as it was
  std::vector<Attribute> attributes;  // and its extended attributes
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
// The temporary file of a replacement: nobody else may open it while the article is written;
// it gets the old file's mode and ACL only when it is whole, just before it takes the name.
constexpr mode_t kPrivateMode = 0600;
// A new file: what any program's new file gets (0666 less the umask, or the folder's default
// ACL); nothing is hidden there, as the finished file is open to the same users.
constexpr mode_t kNewFileMode = 0666;

// Where a save lands: the folder, open, and the name in it.
struct Place {
  int folder = -1;
  std::string name;
  std::string path;
  bool existing = false;
  struct stat status {};
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's rule for links (fs.protected_symlinks): in a sticky folder that everybody may
// write (/tmp), a link is followed only when it belongs to the user or to the folder's owner,
// so that nobody can plant one there that leads another user's save elsewhere.
bool MayFollow(int folder, const struct stat& link) {
  struct stat shared {};
  if (::fstat(folder, &shared) != 0) return false;
  const mode_t sharedBits = S_ISVTX | S_IWOTH;
  return (shared.st_mode & sharedBits) != sharedBits || link.st_uid == ::geteuid() ||
         link.st_uid == shared.st_uid;
}

// The path a link at `name` in `folder` leads to; empty when it may not be followed.
std::string FollowLink(int folder, const std::string& folderPath, const std::string& name,
                       const struct stat& link) {
  if (!MayFollow(folder, link)) return "";
  char to[4096];
  const ssize_t length = ::readlinkat(folder, name.c_str(), to, sizeof to);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof to) return "";
  const std::string text(to, static_cast<std::size_t>(length));
  return text.front() == '/' ? text : folderPath + "/" + text;
}

// The file a save under `path` replaces: symbolic links followed to the file they name, which
// may not exist yet. False when the path cannot be followed (a loop, a folder that cannot be
// read, a link that may not be followed, a name that is no file's: "", ".", "..").
bool ResolveTarget(std::string path, Place& place) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    const std::string folderPath = FolderOf(path), name = NameOf(path);
    if (name.empty() || name == "." || name == "..") return false;
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat status {};
    const bool found = ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if ((found && !S_ISLNK(status.st_mode)) || (!found && errno == ENOENT)) {
      place = Place{folder, name, path, found, status};
      return true;
    }
    path = found ? FollowLink(folder, folderPath, name, status) : "";
    ::close(folder);
    if (path.empty()) return false;
  }
  return false;  // too many links: a loop
}

#if defined(__linux__)
bool IsSecurityAttribute(const std::string& name) {
  return name.rfind("security.", 0) == 0;
}
#endif

// Every extended attribute of the open file. The security labels are the system's to give (a
// new file gets its own), so one that cannot be read is left to it; any other is kept or the
// save is refused.
bool ReadAttributes(int fd, std::vector<Attribute>& attributes) {
#if defined(__linux__)
  const ssize_t listed = ::flistxattr(fd, nullptr, 0);
  if (listed < 0) return errno == ENOTSUP;  // a file system without attributes: none to keep
  std::string names(static_cast<std::size_t>(listed), '\0');
  if (::flistxattr(fd, names.data(), names.size()) != listed) return false;
  for (std::size_t at = 0; at < names.size(); at += std::string(names.c_str() + at).size() + 1) {
    Attribute attribute{names.c_str() + at, ""};
    const ssize_t size = ::fgetxattr(fd, attribute.name.c_str(), nullptr, 0);
    if (size >= 0) {
      attribute.value.resize(static_cast<std::size_t>(size));
      if (::fgetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size()) ==
          size) {
        attributes.push_back(std::move(attribute));
        continue;
      }
    }
    if (!IsSecurityAttribute(attribute.name)) return false;
  }
#else
  (void)fd;
  (void)attributes;
#endif
  return true;
}

// What the replaced file is, read through a descriptor that cannot be a link's, of a file that
// is still the one looked at; and it must be one that the user may write.
bool ReadOldFile(const Place& place, std::vector<Attribute>& attributes) {
  if (!S_ISREG(place.status.st_mode)) return false;  // a FIFO, device, socket or folder
  // A file we may not write stays as it is, though the folder would let a new one take its name.
  if (::faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(place.folder, place.name.c_str(), O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(place.folder, place.name.c_str(), O_WRONLY | flags);
  if (fd < 0) return false;
  struct stat opened {};
  const bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                    opened.st_dev == place.status.st_dev && opened.st_ino == place.status.st_ino;
  const bool read = same && ReadAttributes(fd, attributes);
  ::close(fd);
  return read;
}

// An append-only or immutable folder takes a new name but lets none be renamed or removed: a
// save there could neither take the target's name nor clear up its temporary file.
bool FolderTakesRenames(int folder) {
#if defined(__linux__)
  int flags = 0;
  if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) return true;  // no such flags here
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
#else
  (void)folder;
  return true;
#endif
}

// Creates a new, empty regular file in the folder, never one that already exists.
int CreateTemporary(int folder, mode_t mode, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long tag = static_cast<unsigned long>(now) ^
                              (static_cast<unsigned long>(::getpid()) << 20) ^ ++counter;
    name = ".quillwire-" + std::to_string(tag % 1000000000UL);
    const int fd =
        ::openat(folder, name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The finished replacement becomes what the old file was: its owner and group where the user
// may give them (else the group alone), its permission bits, then its attributes, the access
// ACL among them (the kernel keeps the group bits and the ACL's mask in step).
bool BecomeTheOldFile(const TextFile& file) {
  struct stat now {};
  if (::fstat(file.fd, &now) != 0) return false;
  const struct stat& old = file.old;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(file.fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid) {
    const int regrouped = ::fchown(file.fd, static_cast<uid_t>(-1), old.st_gid);
    (void)regrouped;  // only a member of the old group may give it back; the rest still holds
  }
  if (::fchmod(file.fd, old.st_mode & kPermissionBits) != 0) return false;
#if defined(__linux__)
  for (const Attribute& attribute : file.attributes) {
    if (::fsetxattr(file.fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                    0) != 0 &&
        !IsSecurityAttribute(attribute.name)) {
      return false;
    }
  }
#endif
  return true;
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
  ::unlinkat(file->folder, file->temporary.c_str(), 0);
  ::close(file->folder);
  *file = TextFile{};
}

TextFile* FreeSlot() {
  for (TextFile& file : g_files) {
    if (file.fd < 0) return &file;
  }
  return nullptr;
}

// Everything a save needs before its first byte, or false with nothing made.
bool Prepare(TextFile* slot, const Place& place) {
  std::vector<Attribute> attributes;
  if (place.existing && !ReadOldFile(place, attributes)) return false;
  if (!FolderTakesRenames(place.folder)) return false;
  std::string temporary;
  const int fd =
      CreateTemporary(place.folder, place.existing ? kPrivateMode : kNewFileMode, temporary);
  if (fd < 0) return false;
  struct stat created {};
  if (::fstat(fd, &created) != 0 || !S_ISREG(created.st_mode)) {
    ::close(fd);
    ::unlinkat(place.folder, temporary.c_str(), 0);
    return false;
  }
  *slot = TextFile{};
  slot->fd = fd;
  slot->folder = place.folder;
  slot->name = place.name;
  slot->target = place.path;
  slot->temporary = std::move(temporary);
  slot->replacing = place.existing;
  slot->old = place.status;
  slot->attributes = std::move(attributes);
  return true;
}

}  // namespace

TextFile* OpenTextForWrite(std::string_view name) {
  if (name.empty()) return nullptr;
  TextFile* slot = FreeSlot();
  if (slot == nullptr) return nullptr;
  Place place;
  if (!ResolveTarget(FileSystemName(name), place)) return nullptr;
  if (!Prepare(slot, place)) {
    ::close(place.folder);
    return nullptr;
  }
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
  bool ok = WriteOut(file) && (!file->replacing || BecomeTheOldFile(*file));
  // On disk before it takes the name: after a crash the name holds the old file or the new one.
  if (ok && ::fsync(file->fd) != 0) ok = false;
  if (::close(file->fd) != 0) ok = false;
  const char* temporary = file->temporary.c_str();
  if (ok && ::renameat(file->folder, temporary, file->folder, file->name.c_str()) != 0) ok = false;
  if (!ok) ::unlinkat(file->folder, temporary, 0);
  // The rename on disk too, or a crash could bring the old file back (a folder that cannot be
  // synced at all says EINVAL; its file system keeps names in order its own way).
  if (ok && ::fsync(file->folder) != 0 && errno != EINVAL) ok = false;
  ::close(file->folder);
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
