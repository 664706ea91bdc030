// What a path names, beyond "a regular file": folders and the identity of the
// file system object behind a name.
#pragma once

#include <compare>
#include <optional>
#include <string>

namespace platform {

// The device and inode of a file system object: two paths name the same object
// exactly when their identities are equal.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what path names, links followed; nothing when there is nothing.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// True when path names a folder, links followed.
bool IsFolder(const std::string& path);

}  // namespace platform
