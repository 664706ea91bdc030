// The temporary files a killed run left beside the pages it was writing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The prefix of every temporary file a page or state file is written to.
inline constexpr std::string_view kTempPrefix = ".~tarvolin-";

// Removes, once per process for each folder, the temporary files there that a
// killed process of this user left: named as ours, a regular file of this
// user with one name, older than a minute, and not locked (a live writer
// holds a lock on its temporary file until it is renamed or removed).
void RemoveLeftoverTemps(const std::string& folder);

}  // namespace platform
