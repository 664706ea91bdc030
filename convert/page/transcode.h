// A page's text from one encoding into another, character by character: what
// the target cannot hold becomes the escape that reads the same where it
// stands (convert/page/markup_context.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/page/charset.h"
#include "convert/page/markup_context.h"

namespace convert {

enum class TranscodeFailure {
  kNone,
  kInvalidUtf8,  // the text is not valid UTF-8
  kNoEscape,     // a character the target lacks stands where no escape fits
};

struct Transcoded {
  std::string text;
  std::size_t references = 0;  // characters written as escapes
  TranscodeFailure failure = TranscodeFailure::kNone;
  char32_t unwritable = 0;  // for kNoEscape: the character
};

// Decodes text by from and writes it in to (from != to). A UTF-8 byte-order
// mark is dropped. On failure the text is empty.
Transcoded Transcode(std::string_view text, Charset from, Charset to, PageKind kind);

}  // namespace convert
