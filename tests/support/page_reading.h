// What a reader of a page sees: its characters decoded by its encoding, with
// the references and escapes of each place resolved. Two pages read the same
// when this gives the same for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/page/charset.h"
#include "convert/page/markup_context.h"

namespace testing_support {

// The page's text, or nullopt when its bytes are not valid in the encoding.
// A UTF-8 byte-order mark is not part of the text.
std::optional<std::u32string> ReadPage(std::string_view bytes, convert::Charset charset,
                                       convert::PageKind kind);

// UTF-8 text written in charset; every character must be one it holds.
std::string Encoded(std::string_view utf8, convert::Charset charset);

}  // namespace testing_support
