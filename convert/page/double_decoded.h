// Text decoded twice, repaired where a reader reads it (textlib/mojibake.h).
// Everything else of the page is kept byte for byte: scripts, style, tags,
// attribute values and comments hold code and addresses, where what looks
// damaged may be meant (a link to a file whose name was misread), so they
// are never touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page/page_kind.h"
#include "textlib/mojibake.h"

namespace convert {

// The runs of bytes (a page of kind in `in`) that were decoded twice and
// stand wholly in read text (MarkupContext::InReadTextAt).
std::vector<textlib::DamagedRun> ReadDoubleDecodedRuns(std::string_view bytes, Charset in,
                                                       PageKind kind);

struct RepairedText {
  std::string text;            // the page repaired, still in `in`; empty when runs is 0
  std::size_t runs = 0;        // runs repaired
  std::size_t references = 0;  // repaired characters `in` lacks, written as &#N;
};

// bytes with those runs repaired and written in `in`, every other byte as it
// was. A character `in` lacks becomes &#N;; a run holding one where no
// reference fits (a plain text page, a C1 control) is left as it is.
RepairedText RepairDoubleDecoded(std::string_view bytes, Charset in, PageKind kind);

}  // namespace convert
