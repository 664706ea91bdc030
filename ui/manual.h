// Where the window's manual, a Russian page shipped with the program, lies.
#pragma once

#include <string>

namespace ui {

// The manual beside the program's folder: share/tarvolin/ next to its bin/,
// in a build tree as in an installed copy.
std::string ManualPath();

}  // namespace ui
