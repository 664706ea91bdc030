// Tells a page's encoding from its content: ASCII, UTF-8, or the 8-bit Cyrillic
// encoding whose reading looks most like Russian text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "textlib/charset.h"

namespace textlib {

// What a page reads as. CP866 and ISO-8859-5 are told apart so that they are
// not taken for the encodings we convert, but no page is converted from them.
enum class Reading { kUnknown, kAscii, kUtf8, kWindows1251, kKoi8r, kCp866, kIso88595 };

struct Detection {
  Reading reading = Reading::kUnknown;
  // Russian letters seen outside tags, as the answered (or best) reading has them.
  std::size_t letters = 0;
};

// Below this many letters an 8-bit reading is never answered.
inline constexpr std::size_t kTrustedLetters = 8;
// Below this many letters a declaration is never called wrong.
inline constexpr std::size_t kFlaggableLetters = 16;

// Reads the whole page; never throws. Pages of any size, zero bytes included.
Detection DetectEncoding(std::string_view page);

// The encoding label of a reading ("windows-1251", "koi8-r", "utf-8", "ibm866",
// "iso-8859-5"), or "ascii" / "unknown".
std::string_view ReadingName(Reading reading);

// The convertible encoding a reading names, if it is one.
std::optional<Charset> CharsetOf(Reading reading);

// True when the content shows, with enough letters, that a page declaring
// `declared` is really in another encoding. Every Russian letter decodes to a
// different character under any two of the readings, so a differing reading with
// letters in it always changes the text.
bool DeclarationLooksWrong(Charset declared, const Detection& found);

}  // namespace textlib
