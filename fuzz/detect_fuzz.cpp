// Reads arbitrary bytes as a page for the content detector and checks what its
// answer promises.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "textlib/detect.h"
#include "textlib/encodings.h"

#include "fuzz/fuzz_check.h"

// Checks promises that must hold for any input, so it needs no expected encoding for a page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const textlib::Detection found = textlib::DetectEncoding(page);
  const bool has_high_byte =
      std::any_of(data, data + size, [](std::uint8_t b) { return b >= 0x80; });

  // Holds both ways: an empty input has no high byte and must read as ASCII, and a single high
  // byte rules ASCII out.
  FUZZ_CHECK((found.reading == textlib::Reading::kAscii) == !has_high_byte);
  FUZZ_CHECK(found.letters <= size);
  switch (found.reading) {
    case textlib::Reading::kAscii:
      FUZZ_CHECK(found.letters == 0);
      break;
    // Letters counted here take at least two bytes each, hence the doubled bound.
    case textlib::Reading::kUtf8:
      // Characters only inside tags count for nothing.
      FUZZ_CHECK(found.valid_utf8 && 2 * found.letters <= size);
      break;
    case textlib::Reading::kUnknown:
      break;
    default:
      // Naming a particular 8-bit encoding takes enough letters as evidence.
      FUZZ_CHECK(found.letters >= textlib::kTrustedLetters);
  }
  for (const textlib::Encoding& encoding : textlib::Encodings()) {
    const textlib::Charset declared = encoding.charset;
    if (textlib::DeclarationLooksWrong(declared, found)) {
      // A page that declares UTF-8 and is valid UTF-8 must not be flagged.
      FUZZ_CHECK(declared != textlib::Charset::kUtf8 || !found.valid_utf8);
      FUZZ_CHECK(found.letters >= textlib::kFlaggableLetters);
      FUZZ_CHECK(textlib::CharsetOf(found.reading) != declared);
    }
  }
  return 0;
}
