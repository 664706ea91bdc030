#include "convert/links/lower_cased_path.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/name_case.h"
#include "platform/paths.h"
#include "textlib/detect.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

bool IsAsciiUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}

// The letters of the East Slavic alphabets, which the legacy encodings were
// made for. Serbian and Macedonian letters are left out: a Windows-1251 name
// read as Mac Cyrillic or ISO-8859-5 turns capitals into them, and no name of
// our users is written in them.
bool IsCyrillicLetter(char32_t c) {
  switch (c) {
    case 0x401:
    case 0x404:
    case 0x406:
    case 0x407:
    case 0x40E:
    case 0x451:
    case 0x454:
    case 0x456:
    case 0x457:
    case 0x45E:
    case 0x490:
    case 0x491:
      return true;
    default:
      return c >= 0x410 && c <= 0x44F;
  }
}

bool IsCyrillicCapital(char32_t c) {
  if (c < 0x430) return true;
  if (c < 0x460) return false;
  if (c >= 0x4C1 && c <= 0x4CE) return c % 2 == 1;
  return c % 2 == 0 && c != 0x4C0;
}

char32_t CyrillicSmall(char32_t c) {
  if (!IsCyrillicCapital(c)) return c;
  if (c < 0x410) return c + 0x50;
  if (c < 0x430) return c + 0x20;
  return c + 1;
}

// The name's 8-bit reading in encoding, when every byte above ASCII reads as
// a Cyrillic letter and every run of those letters is of one case or a
// capital followed by small letters.
std::optional<std::u32string> NaturalReading(const std::string& name,
                                             const textlib::CodeTable& table) {
  std::u32string text;
  bool in_word = false, capitals = false, smalls_after_first = false, capital_after_first = false;
  bool natural = true;
  for (const char byte : name) {
    const char32_t c = table[static_cast<unsigned char>(byte)];
    text += c;
    if (static_cast<unsigned char>(byte) < 0x80) {
      in_word = false;
      continue;
    }
    if (!IsCyrillicLetter(c)) return std::nullopt;
    const bool capital = IsCyrillicCapital(c);
    if (!in_word) {
      in_word = true;
      capitals = capital;
      smalls_after_first = capital_after_first = false;
      continue;
    }
    (capital ? capital_after_first : smalls_after_first) = true;
    // "ПРИВЕТ", "привет" and "Привет" read naturally; "пРИВЕТ" or "ПрИвет" do not.
    if (capital_after_first && (smalls_after_first || !capitals)) natural = false;
  }
  if (!natural) return std::nullopt;
  return text;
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
      const char32_t c = (*encoding.to_unicode)[b];
      if (const std::uint8_t small = textlib::ByteOf(encoding.charset, CyrillicSmall(c))) {
        byte = static_cast<char>(small);
      }
    }
  }
  return out;
}

// The name lower-cased in the one encoding it reads as surely, or nothing.
std::optional<std::string> LowerCasedEightBit(const std::string& name) {
  struct Candidate {
    textlib::Charset charset;
    std::string lower;
  };
  std::vector<Candidate> candidates;
  for (const textlib::Encoding& encoding : textlib::Encodings()) {
    if (encoding.to_unicode == nullptr || !NaturalReading(name, *encoding.to_unicode)) continue;
    candidates.push_back({encoding.charset, LowerIn(name, encoding)});
  }
  if (candidates.empty()) return std::nullopt;
  bool agree = true;
  for (const Candidate& candidate : candidates)
    agree = agree && candidate.lower == candidates[0].lower;
  if (agree) return candidates[0].lower;
  const std::optional<textlib::Charset> read =
      textlib::CharsetOf(textlib::DetectEncoding(name).reading);
  for (const Candidate& candidate : candidates) {
    if (candidate.charset == read) return candidate.lower;
  }
  return std::nullopt;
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
