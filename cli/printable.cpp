/*
 * Walks a path one code point at a time, copying what can be shown and escaping the rest, with no
 * state kept between calls.
 */
#include "cli/printable.h"

#include "platform/utf8.h"

namespace cli {

std::string Printable(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t at = 0; at < path.size();) {
    const platform::CodePoint c = platform::NextCodePoint(path, at);
    const bool control = c.valid && (c.value < 0x20 || (c.value >= 0x7F && c.value < 0xA0));
    if (!c.valid || control) {
      // Escapes byte by byte, not by code point: U+0085, stored as C2 85, comes out as \xC2\x85.
      for (std::size_t i = at; i < at + c.length; ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
      }
    } else if (path[at] == '\\') {
      shown += "\\\\";
    } else {
      shown.append(path, at, c.length);
    }
    at += c.length;
  }
  return shown;
}

}  // namespace cli
