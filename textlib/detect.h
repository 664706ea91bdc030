// Tells a page's encoding from its content: ASCII, UTF-8, or the 8-bit Cyrillic
// encoding whose reading looks most like Russian text. It reads what a reader
// sees: the text between tags and the alt, title and content values.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "textlib/charset.h"

namespace textlib {

// What a page reads as.
enum class Reading {
  kUnknown,
  kAscii,
  kUtf8,
  kWindows1251,
  kKoi8r,
  kCp866,
  kIso88595,
  kMacCyrillic,
  kKoi8u,
};

struct Detection {
  Reading reading = Reading::kUnknown;
  // The evidence, in what a reader sees: for an 8-bit reading the Russian
  // letters as it has them, for UTF-8 the characters beyond ASCII.
  std::size_t letters = 0;
  // The page is well-formed UTF-8 with characters beyond ASCII, whatever it
  // was answered as: a declaration of UTF-8 then stands.
  bool valid_utf8 = false;
  // The reading that reads most letters alike with the answer (Mac Cyrillic
  // and Windows-1251, KOI8-U and KOI8-R), when the page reads as well in it:
  // a declaration of it then stands.
  Reading alike = Reading::kUnknown;
};

// Below this many letters an 8-bit reading is never answered.
inline constexpr std::size_t kTrustedLetters = 8;
// Below this many letters a declaration is never called wrong.
inline constexpr std::size_t kFlaggableLetters = 16;

// Reads the whole page; never throws. Pages of any size, zero bytes included.
Detection DetectEncoding(std::string_view page);

// Bytes beyond ASCII in the opening that DetectOpening reads: far more
// letters than any verdict needs, so that a page of megabytes costs no more
// than one of a hundred kilobytes.
inline constexpr std::size_t kOpeningHighBytes = 32 * 1024;

// Reads the page's opening up to kOpeningHighBytes bytes beyond ASCII (the
// whole of most pages), cut before a character; never throws.
Detection DetectOpening(std::string_view page);

// The encoding label of a reading ("windows-1251", "koi8-r", "utf-8", "ibm866",
// "iso-8859-5", "x-mac-cyrillic", "koi8-u"), or "ascii" / "unknown".
std::string_view ReadingName(Reading reading);

// The encoding a reading names, if it is one.
std::optional<Charset> CharsetOf(Reading reading);

// True when the content shows, with enough letters, that a page declaring
// `declared` is really in another encoding: the answered reading has letters
// that the declared one reads otherwise. Never for a declaration of UTF-8 on
// well-formed UTF-8, nor for one that reads as well as the answer.
bool DeclarationLooksWrong(Charset declared, const Detection& found);

}  // namespace textlib
