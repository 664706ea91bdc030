// A fingerprint of a page's bytes, to tell whether a page still holds what a
// run wrote.
#pragma once

#include <string>
#include <string_view>

namespace convert {

// 128 bits of XXH3 as 32 lower-case hex digits.
std::string ContentHash(std::string_view bytes);

}  // namespace convert
