// The extension list and the folder scan by extension, one rule for the
// window and the command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/path_list.h"
#include "platform/folder_scan.h"

namespace convert {

// The extensions a first start lists and the command line takes by default.
std::vector<std::string> DefaultExtensions();

// Upper-cases a native name in place: Unicode rules for UTF-8, the
// Windows-1251 case map for bytes outside it (a name from an old archive).
void UpCaseName(std::string& name);

// One line of an extension list as the scan uses it: blanks around it and one
// leading dot dropped, upper-cased. Empty when nothing usable is left.
std::string ExtensionOfLine(std::string_view line);

// The paths of the regular, visible files of folder whose extension matches a
// line, letter case aside: one pass per usable line in order, each sorted by
// name, so a file that several lines match comes once for each. Wildcards in
// a line act as wildcards. A link to a file outside folder is left out, its
// path added to links_out when given (once for each line that matches it).
std::vector<std::string> ListFilesByExtension(const std::string& folder,
                                              const std::vector<std::string>& lines,
                                              std::vector<std::string>* links_out = nullptr);
// The same, added to paths.
void AddFilesByExtension(const std::string& folder, const std::vector<std::string>& lines,
                         PathList& paths, std::vector<std::string>* links_out = nullptr);

// The same for a folder held open, named by prefix (ending in "/"), each
// name (without the prefix) handed to take in that order rather than kept. A
// line holding a "/" matches nothing here. An entry that cannot be read goes
// to unreadable, a link leading out of the folder's bound to links_out.
void ForFilesByExtension(const platform::FolderHandle& folder, const std::string& prefix,
                         const std::vector<std::string>& lines,
                         std::vector<platform::Unreadable>& unreadable,
                         const std::function<void(std::string_view)>& take,
                         std::vector<std::string>* links_out = nullptr);

}  // namespace convert
