// A page's text from one encoding into another, character by character: what
// the target cannot hold becomes the escape that reads the same where it
// stands (convert/page/markup_context.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Labels written anew as the text is converted, where marks come in pairs,
// each the bounds of a label: a pair whose flag is set is written as with.
struct Relabel {
  std::span<const std::uint8_t> pairs;
  std::string_view with;
};

// The escape that fits at an offset of a text, known before the conversion
// (a walk of the markup that had other questions asked it on the way).
struct KnownEscape {
  std::size_t offset;
  Escape escape;
};

// The same, the text written into out (its room kept for the next call) and
// result.text left empty. On failure out is empty. marks, offsets into text in
// rising order, each at a character's start (or the end), are set to where
// those places stand in out. known, in rising order of offset, answers where
// an escape fits at its offsets in place of a walk through the markup.
void TranscodeInto(std::string_view text, Charset from, Charset to, PageKind kind, std::string& out,
                   Transcoded& result, std::span<std::size_t> marks = {}, Relabel relabel = {},
                   std::span<const KnownEscape> known = {});

// Where, in text of the 8-bit encoding from or UTF-8, the conversion into
// the 8-bit encoding to asks for an escape: the offsets of the characters to
// lacks, rising, in places (cleared first). False, places empty, for other
// pairs, and for UTF-8 on processors without the vector runs.
bool LackingPlaces(std::string_view text, Charset from, Charset to,
                   std::vector<std::size_t>& places);

// Whether conversions use the processor's vector runs where it has them (the
// default). The bytes are the same either way; tests compare the two.
void SetVectorRuns(bool on);
// True when they are used: wanted, and the processor has them.
bool VectorRunsOn();

}  // namespace convert
