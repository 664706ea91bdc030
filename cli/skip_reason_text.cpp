/*
 * Turns the reason in a result into the phrase printed for it; only kNoEscapeFits also reads the
 * refused character and the target.
 */
#include "cli/skip_reason_text.h"

#include <cstdio>

#include "textlib/encodings.h"

namespace cli {

std::string ReasonText(const convert::RecodeResult& result, convert::Charset target) {
  switch (result.reason) {
    case convert::SkipReason::kNoSuchFile:
      return "no such file";
    case convert::SkipReason::kNotAFile:
      return "not a regular file";
    case convert::SkipReason::kHoldsZeroByte:
      return "holds a zero byte, left as it was";
    case convert::SkipReason::kInvalidUtf8:
      return "declares UTF-8 but is not valid UTF-8, left as it was";
    case convert::SkipReason::kNoEscapeFits: {
      // A 32-bit value takes at most eight hex digits, so 16 bytes hold it with U+ and the
      // terminator; 0x416 prints as U+0416.
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(result.unwritable));
      return std::string(code) + " cannot be written in " +
             std::string(textlib::EncodingOf(target).name) +
             " and no reference fits where it stands, left as it was";
    }
    case convert::SkipReason::kNone:
      break;
  }
  return "";
}

}  // namespace cli
