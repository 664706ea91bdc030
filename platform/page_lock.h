// A page taken by one run at a time: two runs over one tree never interleave
// on a page, and the loser is told so.
#pragma once

#include <string>

namespace platform {

class PageLock {
 public:
  PageLock() = default;
  PageLock(PageLock&& other) noexcept;
  PageLock& operator=(PageLock&& other) noexcept;
  ~PageLock();

 private:
  friend PageLock LockPage(const std::string& path);
  explicit PageLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Takes the regular file path names (links followed) for this run until the
// lock is dropped. Nothing is taken when no regular file is there. Throws
// FileError "Cannot create file PATH: another run is working on it" when a
// run elsewhere holds it.
PageLock LockPage(const std::string& path);

}  // namespace platform
