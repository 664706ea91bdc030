// Lower-casing file names the way the desktop does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The name lower-cased by the Unicode rules when it is valid UTF-8, nothing
// when it is not (the caller then falls back to a byte map of its own).
std::optional<std::string> LowerCaseUtf8(std::string_view name);

}  // namespace platform
