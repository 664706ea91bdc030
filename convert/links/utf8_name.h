// The UTF-8 form of a file or folder name written in a legacy encoding, as a
// run that moves names to UTF-8 gives it.
#pragma once

#include <optional>
#include <string>

#include "textlib/charset.h"

namespace convert {

struct Utf8Name {
  std::string name;  // the UTF-8 form; the name itself when it keeps it
  // Not UTF-8, and no encoding reads it surely: it keeps its bytes.
  bool unsure = false;
  // The encoding it was read in, when it was not UTF-8.
  std::optional<textlib::Charset> read_as;
};

// A name (no "/") that is valid UTF-8 is kept as it is; any other is read in
// the 8-bit encoding its letters read as (convert/links/name_reading.h),
// case included, and written in UTF-8, or kept when none reads it surely.
Utf8Name Utf8NameOf(const std::string& name);

}  // namespace convert
