#include "platform/journal_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/file_error.h"
#include "platform/reach.h"
#include "platform/write_all.h"

namespace platform {
namespace {

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(Reach(from), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  const int out = ::fstat(in, &st) == 0
                      ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                      : -1;
  bool copied = out >= 0;
  while (copied) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Not offered between these file systems: copy through a buffer.
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
      copied = false;
      break;
    }
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(in, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        copied = got == 0;
        break;
      }
      if (!WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got)))) {
        copied = false;
        break;
      }
    }
    break;
  }
  if (copied) copied = ::fchmod(out, st.st_mode & 07777) == 0;
  if (out >= 0 && ::close(out) != 0) copied = false;
  ::close(in);
  if (!copied && out >= 0) ::unlink(to.c_str());
  return copied;
}

}  // namespace

bool KeepFile(const std::string& page, const std::string& kept) {
  struct stat st;
  if (::stat(Reach(page), &st) != 0) ThrowCannotOpen(page, errno);
  if (st.st_nlink == 1 &&
      ::linkat(AT_FDCWD, Reach(page), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (!CopyFile(page, kept)) ThrowCannotCreate(kept, errno);
  return false;
}

unsigned FileMode(const std::string& path) {
  struct stat st;
  return ::stat(Reach(path), &st) == 0 ? st.st_mode & 07777 : 0;
}

void SetFileMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) ThrowCannotCreate(path, errno);
}

AppendFile::AppendFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
  if (fd_ < 0) ThrowCannotCreate(path, errno);
}

AppendFile::~AppendFile() {
  ::close(fd_);
}

void AppendFile::Append(std::string_view record) {
  if (!WriteAll(fd_, record)) throw FileError("Stream write error");
}

bool MakeFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  return ::mkdir(path.c_str(), 0700) == 0;
}

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::uint64_t FolderBytes(const std::string& folder) {
  std::uint64_t bytes = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
  }
  ::closedir(dir);
  return bytes;
}

void RemoveFolder(const std::string& folder) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);  // "." and ".." refuse
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

std::int64_t NowSeconds() {
  return static_cast<std::int64_t>(::time(nullptr));
}

std::string LocalTimeText(std::int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm parts {};
  ::localtime_r(&t, &parts);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts));
}

std::string SortableTimeText(std::int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm parts {};
  ::gmtime_r(&t, &parts);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts));
}

}  // namespace platform
