#include "textlib/detect.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace textlib {
namespace {

#include "textlib/letter_pairs.inc"

constexpr std::array kScoredReadings = {Reading::kWindows1251, Reading::kKoi8r, Reading::kCp866,
                                        Reading::kIso88595};
constexpr std::size_t kScoredCount = kScoredReadings.size();
static_assert(std::size(kByteClass) == kScoredCount);

// What a byte a Russian page hardly holds in that reading (box drawing, letters
// of other alphabets, unassigned) costs beyond being a word boundary.
constexpr std::uint8_t kOddByteCost = 14 * kCostScale;
// How much less likely the runner-up must be before a reading is answered.
constexpr std::uint64_t kAnswerMargin = 12 * kCostScale;

// A byte >= 0x80 under each reading: its letter class (0 for a non-letter) and
// what it costs beyond the pair it makes.
struct HighByte {
  std::uint8_t cls;
  std::uint8_t extra;
};

constexpr auto kHighByte = [] {
  std::array<std::array<HighByte, 128>, kScoredCount> table{};
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    for (int b = 0; b < 128; ++b) {
      const std::uint8_t cls = kByteClass[r][0x80 + b];
      table[r][b] = cls == kOddByte ? HighByte{0, kOddByteCost} : HighByte{cls, 0};
    }
  }
  return table;
}();

bool StartsTag(std::string_view page, std::size_t at) {
  if (at + 1 >= page.size()) return false;
  const unsigned char c = static_cast<unsigned char>(page[at + 1]);
  return static_cast<unsigned>((c | 0x20) - 'a') < 26u || c == '/' || c == '!' || c == '?';
}

bool HasHighByte(std::string_view page) {
  const char* p = page.data();
  std::size_t n = page.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) return true;
  }
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) & 0x80) return true;
  return false;
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates
// and code points past U+10FFFF refused), or 0; its code point in `code`.
std::size_t Utf8Sequence(std::string_view page, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(page[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > page.size() || byte(1) < low || byte(1) > high) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return length;
}

bool IsRussianLetter(char32_t code) {
  return (code >= 0x0410 && code <= 0x044F) || code == 0x0401 || code == 0x0451;
}

// UTF-8 when the page is well-formed throughout and, outside tags, Russian
// letters make up at least half of what is not ASCII: a few KOI8-R or
// Windows-1251 byte pairs happen to be well-formed too, but never decode to
// Russian letters.
std::optional<Detection> DetectUtf8(std::string_view page) {
  std::size_t russian = 0, other = 0;
  bool in_tag = false;
  for (std::size_t i = 0; i < page.size();) {
    const unsigned char c = static_cast<unsigned char>(page[i]);
    if (c < 0x80) {
      if (in_tag) {
        in_tag = c != '>';
      } else if (c == '<') {
        in_tag = StartsTag(page, i);
      }
      ++i;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(page, i, code);
    if (length == 0) return std::nullopt;
    if (!in_tag) ++(IsRussianLetter(code) ? russian : other);
    i += length;
  }
  if (russian == 0 || russian < other) return std::nullopt;
  return Detection{Reading::kUtf8, russian};
}

// The log-likelihood of the text outside tags under each 8-bit reading, as a
// first-order chain of letter classes with runs of non-letters folded.
struct Scores {
  std::array<std::uint64_t, kScoredCount> cost{};
  std::array<std::size_t, kScoredCount> letters{};
};

Scores ScoreReadings(std::string_view page) {
  Scores s;
  std::array<std::uint8_t, kScoredCount> previous{};
  bool in_word = false;  // some reading's previous class is a letter
  bool in_tag = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(page.data());
  const std::size_t size = page.size();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      if (in_tag) {
        in_tag = c != '>';
        continue;
      }
      if (c == '<') in_tag = StartsTag(page, i);
      if (in_word) {
        for (std::size_t r = 0; r < kScoredCount; ++r) {
          s.cost[r] += kPairCost[previous[r]][0];
          previous[r] = 0;
        }
        in_word = false;
      }
      continue;
    }
    if (in_tag) continue;
    in_word = false;
    for (std::size_t r = 0; r < kScoredCount; ++r) {
      const std::uint8_t cls = kHighByte[r][c - 0x80].cls;
      s.cost[r] += kPairCost[previous[r]][cls] + kHighByte[r][c - 0x80].extra;
      s.letters[r] += cls != 0;
      in_word |= cls != 0;
      previous[r] = cls;
    }
  }
  for (std::size_t r = 0; r < kScoredCount; ++r) s.cost[r] += kPairCost[previous[r]][0];
  return s;
}

Detection DetectEightBit(std::string_view page) {
  const Scores s = ScoreReadings(page);
  std::size_t best = 0, second = 1;
  if (s.cost[second] < s.cost[best]) std::swap(best, second);
  for (std::size_t r = 2; r < kScoredCount; ++r) {
    if (s.cost[r] < s.cost[best]) {
      second = best;
      best = r;
    } else if (s.cost[r] < s.cost[second]) {
      second = r;
    }
  }
  Detection d{Reading::kUnknown, s.letters[best]};
  if (d.letters >= kTrustedLetters && s.cost[second] - s.cost[best] >= kAnswerMargin)
    d.reading = kScoredReadings[best];
  return d;
}

struct ReadingInfo {
  Reading reading;
  std::string_view name;
  std::optional<Charset> charset;
};

constexpr ReadingInfo kReadingInfo[] = {
    {Reading::kUnknown, "unknown", std::nullopt},
    {Reading::kAscii, "ascii", std::nullopt},
    {Reading::kUtf8, "utf-8", Charset::kUtf8},
    {Reading::kWindows1251, "windows-1251", Charset::kWindows1251},
    {Reading::kKoi8r, "koi8-r", Charset::kKoi8r},
    {Reading::kCp866, "ibm866", std::nullopt},
    {Reading::kIso88595, "iso-8859-5", std::nullopt},
};

constexpr const ReadingInfo& Describe(Reading reading) {
  return kReadingInfo[static_cast<std::size_t>(reading)];
}
static_assert([] {
  for (std::size_t i = 0; i < std::size(kReadingInfo); ++i)
    if (static_cast<std::size_t>(kReadingInfo[i].reading) != i) return false;
  return true;
}());

}  // namespace

Detection DetectEncoding(std::string_view page) {
  if (!HasHighByte(page)) return {Reading::kAscii, 0};
  if (auto utf8 = DetectUtf8(page)) return *utf8;
  return DetectEightBit(page);
}

std::string_view ReadingName(Reading reading) {
  return Describe(reading).name;
}

std::optional<Charset> CharsetOf(Reading reading) {
  return Describe(reading).charset;
}

bool DeclarationLooksWrong(Charset declared, const Detection& found) {
  if (found.letters < kFlaggableLetters) return false;
  switch (found.reading) {
    case Reading::kAscii:
    case Reading::kUnknown:
      return false;
    default:
      return CharsetOf(found.reading) != declared;
  }
}

}  // namespace textlib
