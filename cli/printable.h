// Paths as printed on a terminal.
#pragma once

#include <string>

namespace cli {

// The path as ls -b prints names: a control character or a byte outside
// UTF-8 shows as \xHH and a backslash as \\, so that the line stays one line,
// steers no terminal, and two names never print alike.
std::string Printable(const std::string& path);

}  // namespace cli
