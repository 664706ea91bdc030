// A page's text as characters, for the checks that read what a reader sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "textlib/mojibake.h"

namespace convert {

// bytes decoded as from; in UTF-8 a byte that begins no sequence stands for
// itself, so that nothing is dropped.
std::u32string DecodedText(std::string_view bytes, Charset from);

// The runs of a page in from that were decoded twice (textlib/mojibake.h).
std::vector<textlib::DamagedRun> DoubleDecodedRuns(std::string_view bytes, Charset from);

}  // namespace convert
