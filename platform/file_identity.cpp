/*
 * Answers each question about a path with a single stat or lstat call and keeps no state between
 * calls. The stat callers judge what a link leads to, the lstat callers the entry itself. A failed
 * call becomes false, an empty optional or the system's error text.
 */
#include "platform/file_identity.h"

#include "platform/reach.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : Reach(path), &st) != 0) return std::nullopt;
  // Inode numbers can be reused after a deletion, so compare identities only while the objects
  // still exist.
  return FileIdentity{static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)};
}

bool IsRegularEntry(const std::string& path) {
  struct stat st;
  return ::lstat(Reach(path), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsOwnEntry(const std::string& path) {
  struct stat st;
  return ::lstat(Reach(path), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         st.st_nlink == 1;
}

std::string OwnFolderProblem(const std::string& folder) {
  struct stat st;
  if (::stat(folder.empty() ? "." : Reach(folder), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::geteuid()) return "owned by user " + std::to_string(st.st_uid);
  // Group or other write permission is enough: 0775 & 022 leaves 020 and is refused, 0755 leaves
  // 0. A sticky bit does not excuse it.
  if ((st.st_mode & 022) != 0) {
    char mode[8];
    // The mask leaves at most four octal digits, such as 1777, so the buffer cannot truncate them.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("writable by others (mode ") + mode + ")";
  }
  return {};
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(Reach(path), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
