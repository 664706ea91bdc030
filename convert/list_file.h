// The file-list state file: one path per line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/path_list.h"

namespace convert {

// The entries of a list file: the text ends at its first zero byte; CR LF, CR
// and LF each end a line; every line is an entry, an empty one too, and a
// final line break adds none.
std::vector<std::string> ParseListFile(std::string_view bytes);
// The same, each entry handed to take in order rather than kept.
void ForEachListEntry(std::string_view bytes, const std::function<void(std::string_view)>& take);

// The text of a list file: every entry followed by CR LF.
std::string FormatListFile(const std::vector<std::string>& entries);
std::string FormatListFile(const PathList& entries);

}  // namespace convert
