#include "platform/leftover_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <set>

#include "platform/reach.h"

namespace platform {
namespace {

constexpr std::time_t kLeftoverAge = 60;

// Removes the entry name of the folder open on dir when it is a leftover.
void RemoveIfLeftover(int dir, const char* name) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || st.st_nlink != 1 ||
      st.st_mtime > std::time(nullptr) - kLeftoverAge) {
    return;
  }
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  // Locked for as long as it is looked at: its writer, were it alive, holds
  // the lock; and the name must still be the file that was locked.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
      opened.st_ino == st.st_ino && opened.st_dev == st.st_dev) {
    ::unlinkat(dir, name, 0);
  }
  ::close(fd);
}

}  // namespace

void RemoveLeftoverTemps(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard lock(mutex);
    if (!cleaned.insert(folder).second) return;
  }
  const std::string path = folder.empty() ? std::string(".") : folder;
  const int dir = ::open(Reach(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const int listing = ::dup(dir);
  DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    ::close(dir);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.size() == kTempPrefix.size() + 6 && name.starts_with(kTempPrefix)) {
      RemoveIfLeftover(dir, entry->d_name);
    }
  }
  ::closedir(entries);
  ::close(dir);
}

}  // namespace platform
