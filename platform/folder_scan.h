// Folder enumeration by wildcard, with the rules users of case-insensitive
// file systems expect.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Names (not paths) of the regular files in folder whose names match pattern,
// where "*" stands for any run of characters and "?" for one character, letters
// compared regardless of case (Unicode case folding for UTF-8; a byte outside
// valid UTF-8 counts as one character); links followed, sorted by name
// regardless of case, folded the same way. Hidden names (a leading "."), folders, devices, pipes,
// sockets and broken links are passed over. A folder that cannot be read gives nothing.
std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern);

// Names of the sub-folders of folder, sorted the same way. Hidden ones and
// links to folders are passed over, as grep -r and find do: a link may lead
// out of the tree.
std::vector<std::string> ListSubfolders(const std::string& folder);

}  // namespace platform
