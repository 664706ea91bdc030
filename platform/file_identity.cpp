/*
 * Answers from a single stat call, which follows links, so a broken link yields nothing or false.
 */
#include "platform/file_identity.h"

#include "platform/reach.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  // An empty path means the current folder; stat would fail on it with ENOENT.
  if (::stat(path.empty() ? "." : Reach(path), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)};
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(Reach(path), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
