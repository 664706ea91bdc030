// Flushing to disk, grouped: threads that wrote to the same file or folder
// at about the same time share one flush instead of taking one each, as a
// database groups its commits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

// One file or folder flushed for all who wrote to it before. Sync returns once
// everything written before the call is on disk: either a flush it starts, or
// one that another thread started after the call began.
class GroupFlush {
 public:
  // 0, or the errno of the flush that covered the caller's writes.
  int Sync(int fd);

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::uint64_t asked_ = 0;    // callers so far
  std::uint64_t covered_ = 0;  // callers whose writes a finished flush covers
  int error_ = 0;              // of the last finished flush
  bool flushing_ = false;
};

// Flushes the folder's entries (the names in it, its renames) to disk,
// grouped with every other thread flushing the same folder. 0 or the errno.
int FlushFolder(const std::string& folder);

// Flushes an open file's bytes to disk. 0 or the errno.
int FlushFile(int fd);

}  // namespace platform
