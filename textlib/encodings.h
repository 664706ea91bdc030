// The page encodings as data: for each, the name written into a declaration,
// the labels a declaration may use for it, and for the 8-bit ones the table
// of all 256 bytes to Unicode; the multi-byte ones are decoded through ICU
// (textlib/multi_byte.h).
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
  // Null for UTF-8 and the multi-byte encodings. U+FFFD stands for a byte
  // browsers read as no character.
  const CodeTable* to_unicode;
  // The ICU converter that decodes a multi-byte encoding; empty for the others.
  std::string_view decoder;
  // An encoding Russian pages come in: the detector reads pages in it, and
  // mistaken readings and file names are looked for in it.
  bool russian;
};

// Every encoding, one entry each, in the order of the Charset enumerators.
std::span<const Encoding> Encodings();
const Encoding& EncodingOf(Charset charset);

// The encoding a label names, in any letter case, or nullopt. As browsers
// take them, labels are whole: koi8-r0 names nothing.
std::optional<Charset> CharsetOfLabel(std::string_view label);

// True for an encoding of one byte a character, read through its table.
bool IsEightBit(Charset charset);
// True for an encoding a page can be converted into: UTF-8 and the 8-bit
// ones a declaration names as themselves (a browser reads a page declaring
// x-user-defined as Windows-1252).
bool IsTarget(Charset charset);

// The byte an 8-bit encoding writes for a code point, or 0 when it has none.
std::uint8_t ByteOf(Charset charset, char32_t code_point);

}  // namespace textlib
