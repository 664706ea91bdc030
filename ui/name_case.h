// Upper case for native names (paths, extensions), which are UTF-8 here, not
// Windows-1251: the text library's byte map would turn the UTF-8 form of "и"
// into that of "Ш".
#pragma once

#include <string>

namespace ui {

// Upper-cases name in place: each valid UTF-8 character by its Unicode upper
// case, each byte outside valid UTF-8 by the Windows-1251 case map.
void UpCaseName(std::string& name);

}  // namespace ui
