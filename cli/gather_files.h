// The files a command line names: files as given, folders by extension.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Each path that is a folder gives its regular, visible files whose extension
// is in extensions (one pass per extension, in order, each sorted by name; a
// file matched twice comes once), and with recursive those of its sub-folders
// after them, each folder once however many links lead to it. Any other path
// is taken as given, to be reported by the batch if it is no file.
std::vector<std::string> GatherFiles(const std::vector<std::string>& paths,
                                     const std::vector<std::string>& extensions, bool recursive);

}  // namespace cli
