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

// True when path itself is a regular file (a link is not followed).
bool IsRegularEntry(const std::string& path);

// True when path itself is a regular file of this user's with no other name:
// one the program may have written (ReplaceOwnFile), not a link or a second
// name planted under the name.
bool IsOwnEntry(const std::string& path);

// Why folder must not hold the program's own files ("" when it may): it must
// be a folder owned by this user that nobody else may write ("owned by user
// 1001", "writable by others (mode 0777)", the system's reason).
std::string OwnFolderProblem(const std::string& folder);

}  // namespace platform
