#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/file_error.h"
#include "platform/large_buffer.h"
#include "platform/paths.h"

namespace platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

mode_t CreationMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Follows a chain of symbolic links to the path that is finally written.
std::string ResolveLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = (!target.empty() && target[0] == '/') ? target : FolderPart(path) + target;
  }
  return path;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct TempFile {
  std::string path;
  int fd = -1;
};

// Writes bytes to a new hidden file beside target, with the given mode. The
// caller renames it into place; on any failure nothing is left behind.
std::string WriteTemp(const std::string& target, const std::string& reported_path,
                      std::string_view bytes, mode_t mode, const struct stat* owner) {
  std::string temp = FolderPart(target) + ".~tarvolin-XXXXXX";
  if (temp[0] != '/' && temp[0] != '.') temp = "./" + temp;
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) ThrowCannotCreate(reported_path);
  const bool written = WriteAll(fd.get(), bytes);
  ::fchmod(fd.get(), mode);
  if (owner != nullptr && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid())) {
    [[maybe_unused]] int ignored = ::fchown(fd.get(), owner->st_uid, owner->st_gid);
  }
  if (!written || ::close(fd.release()) != 0) {
    ::unlink(temp.c_str());
    throw FileError("Stream write error");
  }
  return temp;
}

// The existing file's mode, or the mode a new file gets. Throws when the target
// is there but is no writable regular file.
mode_t TargetMode(const std::string& target, const std::string& reported_path, struct stat& st,
                  bool& exists) {
  exists = ::stat(target.c_str(), &st) == 0;
  if (!exists) return CreationMode();
  if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) {
    ThrowCannotCreate(reported_path);
  }
  return st.st_mode & 07777;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ReadWholeFile(const std::string& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) ThrowCannotOpen(path);
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    throw FileError("Text exceeds memo capacity");
  }
  // One byte more than fstat reported, so that the end of the file is seen
  // without growing (and copying) the buffer, and room for small edits after
  // reading (a rewritten declaration) without moving the text.
  std::string bytes;
  ReserveLarge(bytes, static_cast<std::size_t>(st.st_size) + 4096);
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      // The file has grown since fstat; read on in small steps.
      if (bytes.size() >= limit + 1) break;
      bytes.resize(std::min(limit + 1, bytes.size() + 65536));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowCannotOpen(path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) throw FileError("Text exceeds memo capacity");
  bytes.resize(got);
  return bytes;
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string target = ResolveLinks(path);
  struct stat st;
  bool exists = false;
  const mode_t mode = TargetMode(target, path, st, exists);
  const std::string temp = WriteTemp(target, path, bytes, mode, exists ? &st : nullptr);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    ThrowCannotCreate(path);
  }
}

void ReplaceFileRenamed(const std::string& old_path, const std::string& new_path,
                        std::string_view bytes) {
  struct stat old_st;
  if (::stat(old_path.c_str(), &old_st) != 0) ThrowCannotOpen(old_path);
  struct stat new_st;
  bool new_exists = false;
  TargetMode(new_path, new_path, new_st, new_exists);
  // On a file system that ignores case both names are one file.
  const bool same_file =
      new_exists && new_st.st_dev == old_st.st_dev && new_st.st_ino == old_st.st_ino;
  if (new_exists && !same_file) {
    throw FileError("Cannot create file " + new_path + ": a different file has that name");
  }
  if (::access(old_path.c_str(), W_OK) != 0) ThrowCannotCreate(old_path);
  const std::string temp = WriteTemp(new_path, new_path, bytes, old_st.st_mode & 07777, &old_st);
  const int moved =
      same_file ? ::rename(temp.c_str(), new_path.c_str())
                : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE);
  if (moved != 0) {
    ::unlink(temp.c_str());
    if (errno == EEXIST) {
      throw FileError("Cannot create file " + new_path + ": a different file has that name");
    }
    ThrowCannotCreate(new_path);
  }
  if (!same_file) ::unlink(old_path.c_str());
}

}  // namespace platform
