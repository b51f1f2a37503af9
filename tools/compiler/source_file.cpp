/*
 * Reads a source file into memory or says in one line why it could not. ReadSourceFile opens the
 * path and then checks the open descriptor in one if-else chain, so the first failing check sets
 * `problem` and ReadAll runs only on a regular file whose stated size fits. OpenProblem and KindOf
 * only word the messages.
 */
#include "compiler/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qwc {

namespace {

// What a file that is not a regular one is, for the message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string OpenProblem(int error) {
  switch (error) {
    case ELOOP:
      return "the file is a symbolic link that loops (or a chain of too many links)";
    case EACCES:
      return "the file cannot be read: permission denied";
    default:
      return std::string("the file cannot be opened: ") + std::strerror(error);
  }
}

// Reads at most `limit` + 1 bytes: a file that grew past its size since fstat is caught too.
bool ReadAll(int fd, std::size_t limit, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal may interrupt the read before any byte arrives; that is no failure, so the read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    // True here says only that reading worked; the caller finds an oversized file by comparing the
    // text's size with the limit.
    if (text.size() > limit) return true;
  }
}

}  // namespace

SourceFile ReadSourceFile(const std::filesystem::path& path) {
  SourceFile out;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Kept at once, because the lstat below may overwrite errno.
    const int error = errno;
    struct stat link {};
    out.missing = error == ENOENT || error == ENOTDIR;
    // open follows links, so a link whose target is gone also gives ENOENT; lstat looks at the
    // link itself.
    if (out.missing && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      out.missing = false;
      out.problem = "the file is a symbolic link to nothing";
    } else {
      out.problem = out.missing ? "the file is missing" : OpenProblem(error);
    }
    return out;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    out.problem = OpenProblem(errno);
  } else if (!S_ISREG(st.st_mode)) {
    out.problem = std::string("the file is ") + KindOf(st.st_mode) +
                  ", not a regular file; a source file is a plain file";
  } else if (static_cast<std::size_t>(st.st_size) > kMaxSourceBytes) {
    out.problem = "the file is " + std::to_string(st.st_size) +
                  " bytes; a source file holds at most " + std::to_string(kMaxSourceBytes);
  } else if (!ReadAll(fd, kMaxSourceBytes, out.text)) {
    out.problem = std::string("the file cannot be read: ") + std::strerror(errno);
  } else if (out.text.size() > kMaxSourceBytes) {
    out.problem = "the file grew past " + std::to_string(kMaxSourceBytes) +
                  " bytes while it was read; a source file holds at most that";
  } else {
    out.read = true;
  }
  close(fd);
  // A failed or oversized read leaves part of the file behind; `text` is filled only when `read`
  // is true.
  if (!out.read) out.text.clear();
  return out;
}

}  // namespace qwc
