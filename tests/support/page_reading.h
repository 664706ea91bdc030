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

// A sentence with letters enough for the detector to be sure of its encoding.
inline constexpr char kRussianSentence[] =
    "Это обычный русский текст, и в нём достаточно много букв.";

// A page of that sentence, its head holding head, written in charset.
inline std::string RussianPageIn(convert::Charset charset, const std::string& head) {
  return Encoded("<html><head>" + head + "</head><body>" + kRussianSentence + "</body></html>",
                 charset);
}

}  // namespace testing_support
