// Folder enumeration by wildcard, with the rules users of case-insensitive
// file systems expect.
#pragma once

#include <string>
#include <vector>

namespace platform {

// True when name matches pattern, where "*" stands for any run of characters
// and "?" for one character, letters compared regardless of case (Unicode case
// folding for UTF-8; a byte outside valid UTF-8 counts as one character).
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Names (not paths) of the regular files in folder whose names match pattern,
// links followed, sorted by name regardless of case (folded as WildcardMatch
// folds it). Hidden names (a leading "."), folders, devices, pipes, sockets and
// broken links are passed over. A folder that cannot be read gives nothing.
std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern);

// Names of the sub-folders of folder, hidden ones passed over, sorted the same way.
std::vector<std::string> ListSubfolders(const std::string& folder);

}  // namespace platform
