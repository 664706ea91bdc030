/*
 * Decodes and encodes UTF-8 one character at a time. NextCodePoint never takes less than one byte,
 * so a caller that steps by length, as IsValidUtf8 does, reaches the end even over broken input.
 */
#include "platform/utf8.h"

namespace platform {

CodePoint NextCodePoint(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  const CodePoint lone{lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  char32_t value;
  char32_t smallest;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return lone;
  }
  if (s.size() - at < length) return lone;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(at + k);
    if ((next & 0xC0) != 0x80) return lone;
    value = (value << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: E0 80 AF decodes to 0x2F, below the
  // 0x800 a three-byte form must reach.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return lone;
  return {value, length, true};
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    const CodePoint point = NextCodePoint(s, at);
    if (!point.valid) return false;
    at += point.length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    // U+042F splits into 0x10 and 0x2F, giving D0 AF.
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

}  // namespace platform
