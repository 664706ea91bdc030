#include "convert/links/name_reading.h"

#include <optional>
#include <vector>

#include "textlib/detect.h"

namespace convert {
namespace {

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

// True when every byte above ASCII reads in table as a Cyrillic letter and
// every run of those letters is of one case or a capital followed by small
// letters.
bool ReadsNaturally(const std::string& name, const textlib::CodeTable& table) {
  bool in_word = false, capitals = false, smalls_after_first = false, capital_after_first = false;
  for (const char byte : name) {
    const char32_t c = table[static_cast<unsigned char>(byte)];
    if (static_cast<unsigned char>(byte) < 0x80) {
      in_word = false;
      continue;
    }
    if (!IsCyrillicLetter(c)) return false;
    const bool capital = IsCyrillicCapital(c);
    if (!in_word) {
      in_word = true;
      capitals = capital;
      smalls_after_first = capital_after_first = false;
      continue;
    }
    (capital ? capital_after_first : smalls_after_first) = true;
    // "ПРИВЕТ", "привет" and "Привет" read naturally; "пРИВЕТ" or "ПрИвет" do not.
    if (capital_after_first && (smalls_after_first || !capitals)) return false;
  }
  return true;
}

}  // namespace

bool IsCyrillicCapital(char32_t c) {
  if (c < 0x430) return true;
  if (c < 0x460) return false;
  if (c >= 0x4C1 && c <= 0x4CE) return c % 2 == 1;
  return c % 2 == 0 && c != 0x4C0;
}

const textlib::Encoding* NameEncoding(
    const std::string& name, const std::function<std::string(const textlib::Encoding&)>& made) {
  struct Candidate {
    const textlib::Encoding* encoding;
    std::string made;
  };
  std::vector<Candidate> candidates;
  for (const textlib::Encoding& encoding : textlib::Encodings()) {
    if (!encoding.russian || encoding.to_unicode == nullptr ||
        !ReadsNaturally(name, *encoding.to_unicode))
      continue;
    candidates.push_back({&encoding, made(encoding)});
  }
  if (candidates.empty()) return nullptr;
  bool agree = true;
  for (const Candidate& candidate : candidates)
    agree = agree && candidate.made == candidates[0].made;
  if (agree) return candidates[0].encoding;
  const std::optional<textlib::Charset> read =
      textlib::CharsetOf(textlib::DetectEncoding(name).reading);
  for (const Candidate& candidate : candidates) {
    if (candidate.encoding->charset == read) return candidate.encoding;
  }
  return nullptr;
}

}  // namespace convert
