// The batch's repair of text decoded twice, run on a loaded page before its
// conversion (RunOptions::repair).
#pragma once

#include <optional>
#include <string>

#include "convert/batch.h"
#include "convert/page/page_encoding.h"

namespace convert {

struct RepairStep {
  // The encoding doc's text is in afterwards: source.from as it was, or
  // UTF-8 when a page in an 8-bit encoding was repaired on its way to the
  // target, so that repaired characters its own encoding lacks reach the
  // target as they are.
  std::optional<Charset> text_in;
  // The text as loaded, kept when a conversion follows the repair, so that a
  // page whose conversion fails is given back as it was loaded.
  std::string loaded;
};

// Repairs doc's read text decoded twice (convert/page/double_decoded.h).
// converting: the conversion from source.from to the target follows, and the
// page is read as it reads it; otherwise the page stays in what its bytes
// read as (SourceOf(page)), so a page that declares the wrong encoding is not
// turned into a mix of two. result.repaired (and, repaired in place,
// result.references) counted up.
RepairStep RepairDoubleDecodedText(const PageEncoding& page, const Source& source, bool converting,
                                   PageKind kind, Document& doc, RecodeResult& result);

}  // namespace convert
