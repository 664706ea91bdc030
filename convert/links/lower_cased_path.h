// The name a file takes when a run lower-cases names: the batch saves under it
// and the link rewriter points references at it, so both must agree.
#pragma once

#include <string>

namespace convert {

// The path with only its file name lower-cased: by the Unicode rules for a
// UTF-8 name, by the Windows-1251 case map for any other.
std::string LowerCasedPath(const std::string& path);

}  // namespace convert
