// Text between encodings by glibc's iconv: a reference independent of the
// tables under test.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// text turned from glibc's encoding `from` into `to`, or nullopt where iconv
// lacks either encoding or a character.
std::optional<std::string> Iconv(const std::string& text, const char* from, const char* to);

}  // namespace testing_support
