/*
 * Lower-cases the file name at the end of a path and leaves the folder part alone. The name is
 * tried as UTF-8 first, then in the 8-bit encoding NameEncoding settles on, and keeps its case
 * when neither works. NameEncoding compares the names LowerIn makes under each plausible reading,
 * so LowerIn can run several times for one name.
 */
#include "convert/links/lower_cased_path.h"

#include <optional>

#include "convert/links/name_reading.h"
#include "platform/name_case.h"
#include "platform/paths.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

bool IsAsciiUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}

// IsCyrillicCapital is true for everything below 0x430, so c must already be known as a Cyrillic
// letter. The three ranges take 0x401 to 0x451, 0x410 to 0x430 and 0x490 to 0x491.
char32_t CyrillicSmall(char32_t c) {
  if (!IsCyrillicCapital(c)) return c;
  if (c < 0x410) return c + 0x50;
  if (c < 0x430) return c + 0x20;
  return c + 1;
}

// The name lower-cased in encoding: ASCII capitals and Cyrillic capitals that
// the encoding has a small letter for.
std::string LowerIn(const std::string& name, const textlib::Encoding& encoding) {
  std::string out = name;
  for (char& byte : out) {
    const auto b = static_cast<unsigned char>(byte);
    if (IsAsciiUpper(b)) {
      byte = static_cast<char>(b + ('a' - 'A'));
    } else if (b >= 0x80) {
      // The table is never null here: NameEncoding passes over encodings without one.
      const char32_t c = (*encoding.to_unicode)[b];
      // A zero from ByteOf leaves the byte as it was.
      if (const std::uint8_t small = textlib::ByteOf(encoding.charset, CyrillicSmall(c))) {
        byte = static_cast<char>(small);
      }
    }
  }
  return out;
}

// The name lower-cased in the one encoding it reads as surely, or nothing.
std::optional<std::string> LowerCasedEightBit(const std::string& name) {
  const textlib::Encoding* encoding =
      NameEncoding(name, [&](const textlib::Encoding& reading) { return LowerIn(name, reading); });
  if (encoding == nullptr) return std::nullopt;
  return LowerIn(name, *encoding);
}

}  // namespace

CasedPath LowerCaseFileName(const std::string& path) {
  const std::string name = platform::NamePart(path);
  CasedPath cased{platform::FolderPart(path), false};
  if (std::optional<std::string> lower = platform::LowerCaseUtf8(name)) {
    cased.path += *lower;
  } else if (std::optional<std::string> eight_bit = LowerCasedEightBit(name)) {
    cased.path += *eight_bit;
  } else {
    cased.path += name;
    cased.case_kept = true;
  }
  return cased;
}

std::string LowerCasedPath(const std::string& path) {
  return LowerCaseFileName(path).path;
}

}  // namespace convert
