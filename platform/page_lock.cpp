#include "platform/page_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_error.h"

namespace platform {

PageLock::PageLock(PageLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PageLock& PageLock::operator=(PageLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PageLock::~PageLock() {
  if (fd_ >= 0) ::close(fd_);
}

PageLock LockPage(const std::string& path) {
  // A run that held the file may have replaced it under its name meanwhile:
  // the lock counts only while the name still leads to the locked file.
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat named;
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        throw FileError(FileFault::kHeld, path,
                        "Cannot create file " + path + ": another run is working on it");
      }
      return {};  // no locks on this file system: nothing to share it with either
    }
    struct stat locked;
    if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      return PageLock(fd);
    }
    ::close(fd);
  }
  throw FileError(FileFault::kHeld, path,
                  "Cannot create file " + path + ": another run is working on it");
}

}  // namespace platform
