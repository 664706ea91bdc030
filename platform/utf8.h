// A lenient UTF-8 walk over native names: valid sequences come back as code
// points, every other byte on its own, so that no name is ever refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct CodePoint {
  char32_t value;      // the code point, or the lone byte when !valid
  std::size_t length;  // bytes taken from the string, at least 1
  bool valid;
};

// The code point that starts at s[at]; at must be below s.size(). Overlong
// forms, surrogates and values above U+10FFFF are invalid.
CodePoint NextCodePoint(std::string_view s, std::size_t at);

// True when every byte of s belongs to a valid UTF-8 character.
bool IsValidUtf8(std::string_view s);

// Appends the UTF-8 form of a valid code point.
void AppendUtf8(std::string& out, char32_t value);

}  // namespace platform
