// The multi-byte encodings (GBK, gb18030, Big5, Shift_JIS, EUC-JP, ISO-2022-JP,
// EUC-KR, UTF-16) read as a browser reads them, through ICU.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "textlib/charset.h"

namespace textlib {

// Decodes text in from, an encoding with a decoder (textlib/encodings.h), into
// UTF-8 in out; a byte sequence that is no character becomes U+FFFD, as in a
// browser. marks, offsets into text in rising order, are each set to where
// the character at or after it starts in out. Returns how many U+FFFD the
// decoder wrote for bytes that were no character.
std::size_t DecodeToUtf8(Charset from, std::string_view text, std::string& out,
                         std::span<std::size_t> marks = {});

}  // namespace textlib
