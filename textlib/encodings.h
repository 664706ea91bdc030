// The page encodings as data: for each, the name written into a declaration,
// the labels a declaration may use for it, and for the 8-bit ones the table
// of all 256 bytes to Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "textlib/charset.h"

namespace textlib {

using CodeTable = std::array<char32_t, 256>;

struct Encoding {
  Charset charset;
  std::string_view name;  // as written into a declaration, in capitals
  // The labels browsers take for it (WHATWG Encoding Standard), in lower
  // case, each recognised whole and in any letter case.
  std::span<const std::string_view> labels;
  const CodeTable* to_unicode;  // null for UTF-8
};

// Every encoding, one entry each.
std::span<const Encoding> Encodings();
const Encoding& EncodingOf(Charset charset);

// The encoding a label names, in any letter case, or nullopt. As browsers
// take them, labels are whole: koi8-r0 names nothing.
std::optional<Charset> CharsetOfLabel(std::string_view label);

// The byte an 8-bit encoding writes for a code point, or 0 when it has none.
std::uint8_t ByteOf(Charset charset, char32_t code_point);

}  // namespace textlib
