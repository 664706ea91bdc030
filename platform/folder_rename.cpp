#include "platform/folder_rename.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/reach.h"

namespace platform {

bool IsFolderEntry(const std::string& path) {
  struct stat entry;
  return ::lstat(Reach(path), &entry) == 0 && S_ISDIR(entry.st_mode);
}

int RenameFolder(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, Reach(from), AT_FDCWD, Reach(to), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Where the file system lacks that flag, the name is checked first: only a
  // run racing this one could slip in between.
  struct stat entry;
  if (::lstat(Reach(to), &entry) == 0) return EEXIST;
  return ::rename(Reach(from), Reach(to)) == 0 ? 0 : errno;
}

}  // namespace platform
