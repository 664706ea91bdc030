// Paths as printed on a terminal.
#pragma once

#include <string>

namespace cli {

// The path with every control character shown as "?": one would break the
// line or steer the terminal.
std::string Printable(const std::string& path);

}  // namespace cli
