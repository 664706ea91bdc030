// Letter case of file names the way the desktop sees them: Unicode rules for
// UTF-8, which native names are here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The name lower-cased by the Unicode rules when it is valid UTF-8, nothing
// when it is not (the caller then falls back to a byte map of its own).
std::optional<std::string> LowerCaseUtf8(std::string_view name);

// Upper-cases name in place: each valid UTF-8 character by its Unicode upper
// case, each byte outside valid UTF-8 by other_byte (a legacy byte map).
void UpCaseUtf8(std::string& name, void (*other_byte)(char&));

}  // namespace platform
