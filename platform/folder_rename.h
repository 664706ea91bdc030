// Renaming a folder without ever taking a name something else holds.
#pragma once

#include <string>

namespace platform {

// True when path is a folder itself, not a link to one.
bool IsFolderEntry(const std::string& path);

// Gives the folder from the name to; 0, or the errno (EEXIST when something
// stands under to).
int RenameFolder(const std::string& from, const std::string& to);

}  // namespace platform
