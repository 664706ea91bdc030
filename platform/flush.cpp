#include "platform/flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "platform/reach.h"

namespace platform {

int GroupFlush::Sync(int fd) {
  std::unique_lock lock(mutex_);
  const std::uint64_t mine = ++asked_;
  while (covered_ < mine) {
    if (flushing_) {
      done_.wait(lock);
      continue;
    }
    // Every caller counted so far wrote before this flush begins.
    flushing_ = true;
    const std::uint64_t upto = asked_;
    lock.unlock();
    const int error = FlushFile(fd);
    lock.lock();
    flushing_ = false;
    covered_ = upto;
    error_ = error;
    done_.notify_all();
  }
  return error_;
}

int FlushFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

namespace {

// A folder held open while it is being flushed, and for later flushes: a run
// flushes the same few folders again and again.
struct HeldFolder {
  explicit HeldFolder(int folder_fd) : fd(folder_fd) {}
  ~HeldFolder() { ::close(fd); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd;
  GroupFlush flush;
};

}  // namespace

int FlushFolder(const std::string& folder) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<HeldFolder>> folders;
  std::shared_ptr<HeldFolder> held;
  {
    const std::lock_guard lock(mutex);
    std::shared_ptr<HeldFolder>& slot = folders[folder];
    if (!slot) {
      const std::string path = folder.empty() ? std::string(".") : folder;
      const int fd = ::open(Reach(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        folders.erase(folder);
        return error;
      }
      slot = std::make_shared<HeldFolder>(fd);
    }
    held = slot;
    // A walk over many folders lets go of the ones it left; a flush going
    // on keeps its own until it ends.
    if (folders.size() > 64) {
      folders.clear();
    }
  }
  return held->flush.Sync(held->fd);
}

}  // namespace platform
