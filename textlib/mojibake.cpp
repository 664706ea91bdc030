#include "textlib/mojibake.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/utf8.h"
#include "textlib/encodings.h"
#include "textlib/russian_letters.h"

namespace textlib {
namespace {

#include "textlib/letter_pairs.inc"

// What a character outside Russian text costs beyond ending a word: the same
// as a byte a Russian page hardly holds costs the detector.
constexpr std::uint64_t kOddCost = 14 * kCostScale;
// How much likelier (in bits per letter the repair changes) a repair must read
// than the run it replaces, and the least gain in all. Set from the clean and
// damaged pages of bench/mojibake_accuracy.py: no candidate in 10,000 clean
// pages came past a tenth of what these ask.
constexpr std::uint64_t kGainPerLetter = 3 * kCostScale;
constexpr std::uint64_t kLeastGain = 24 * kCostScale;
// A repair of a few changes that each gain this much (a heading's misread
// capital) needs less in all: clean text never gained half of it per change.
constexpr std::uint64_t kStrongChange = 12 * kCostScale;
constexpr std::uint64_t kLeastGainStrong = 16 * kCostScale;
// What each letter the repair turns into a sign adds to the least gain.
constexpr std::uint64_t kLostLetterCost = 20 * kCostScale;
// The most a repair may cost in all, per letter and over, to read as Russian.
constexpr std::uint64_t kMostCostPerLetter = 7 * kCostScale;
constexpr std::uint64_t kCostSlack = 16 * kCostScale;
// The most a pair of letters side by side may cost on average in text of a
// language (Russian, Serbian and Ukrainian cost 3.4-5.2 bits; Russian read in
// the wrong 8-bit table 9-14).
constexpr std::uint64_t kMostPairCost = 7 * kCostScale;

// The letter classes from this one on are small letters.
constexpr std::uint8_t kFirstSmall = 34;
// A repair with fewer Russian letters is taken only as a typographic sign.
constexpr std::size_t kLeastLetters = 4;
// What each rare encoding in a pairing costs a repair against another
// pairing's repair of the same place.
constexpr std::uint64_t kRarePenalty = 6 * kCostScale;
// A sign (not a letter of another language) glued to a Russian letter on a
// side it never takes in clean text:
// what a capital misread as a dash or a quote leaves ("—ортировка").
constexpr std::uint64_t kGluedCost = 18 * kCostScale;

// RussianLetterClass by a table: looked up for every character of a page.
std::uint8_t LetterClass(char32_t c) {
  static constexpr auto kClasses = [] {
    std::array<std::uint8_t, 0x60> classes{};
    for (char32_t x = 0; x < 0x60; ++x) classes[x] = RussianLetterClass(0x0400 + x);
    return classes;
  }();
  const char32_t at = c - 0x0400;  // wraps below the block
  return at < 0x60 ? kClasses[at] : 0;
}

// A small Russian letter: а..я and ё.
bool IsRussianSmall(char32_t c) {
  return c - U'а' < 32 || c == U'ё';
}

// ---- 8-bit readings -------------------------------------------------------

// Windows-1252 as browsers read it: its five holes stand for the C1 controls
// of the same number, so every byte reads as something and round-trips.
// clang-format off
constexpr char32_t kWindows1252High[32] = {
  /* 0x80 */ 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  /* 0x88 */ 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  /* 0x90 */ 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  /* 0x98 */ 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

constexpr CodeTable MakeLatin1() {
  CodeTable t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<char32_t>(b);
  return t;
}
constexpr CodeTable kLatin1 = MakeLatin1();
constexpr CodeTable kWindows1252 = [] {
  CodeTable t = MakeLatin1();
  for (int b = 0; b < 32; ++b) t[0x80 + b] = kWindows1252High[b];
  return t;
}();

// Every code point of the 8-bit tables lies below this.
constexpr char32_t kReverseLimit = 0x2600;

constexpr char32_t kNoRoundTrip = 0xFFFFFFFF;

struct EightBit {
  std::string_view name;
  const CodeTable* table;
  bool cyrillic;
  int rare;                                         // 1 for an encoding few pages were ever in
  std::array<std::int16_t, kReverseLimit> byte_of;  // -1 where the table has none
  // Each byte's character where it is the byte that character encodes to
  // (written back, it comes back), else kNoRoundTrip.
  std::array<char32_t, 256> round_trip;

  std::optional<std::uint8_t> Encode(char32_t c) const {
    if (c >= kReverseLimit || byte_of[c] < 0) return std::nullopt;
    return static_cast<std::uint8_t>(byte_of[c]);
  }
};

std::unique_ptr<EightBit> MakeEightBit(std::string_view name, const CodeTable* table,
                                       bool cyrillic) {
  auto reading = std::make_unique<EightBit>();
  reading->name = name;
  reading->table = table;
  reading->cyrillic = cyrillic;
  // Pages in these were rare, and each reads Russian text much as a common
  // one does: where both would repair a run, the common one is meant.
  reading->rare = name == "windows-1251" || name == "koi8-r" || !cyrillic ? 0 : 1;
  reading->byte_of.fill(-1);
  for (int b = 0; b < 256; ++b) {
    const char32_t c = (*table)[b];
    if (c < kReverseLimit && reading->byte_of[c] < 0)
      reading->byte_of[c] = static_cast<std::int16_t>(b);
  }
  for (int b = 0; b < 256; ++b) {
    const char32_t c = (*table)[b];
    reading->round_trip[b] = reading->Encode(c) == b ? c : kNoRoundTrip;
  }
  return reading;
}

// The readings a page's bytes are taken in by mistake: every 8-bit page
// encoding, and the two Western ones browsers fall back to.
const std::vector<std::unique_ptr<EightBit>>& Readings() {
  static const auto readings = [] {
    std::vector<std::unique_ptr<EightBit>> all;
    for (const Encoding& e : Encodings()) {
      if (e.to_unicode != nullptr && e.russian)
        all.push_back(MakeEightBit(e.labels.front(), e.to_unicode, true));
    }
    all.push_back(MakeEightBit("windows-1252", &kWindows1252, false));
    all.push_back(MakeEightBit("iso-8859-1", &kLatin1, false));
    return all;
  }();
  return readings;
}

// ---- scoring ---------------------------------------------------------------

// Signs clean Russian text holds without being odd.
bool IsTypographic(char32_t c) {
  switch (c) {
    case 0x00A0:
    case 0x00AB:
    case 0x00BB:
    case 0x00A9:
    case 0x00AE:
    case 0x00B0:
    case 0x00B1:
    case 0x00B7:
    case 0x2013:
    case 0x2014:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2022:
    case 0x2026:
    case 0x2116:
    case 0x2122:
      return true;
    default:
      return false;
  }
}

// Characters outside ASCII other than letters (those of other languages cost
// as odd already), and the Cyrillic letters of neither Russian nor Ukrainian
// nor Belarusian: glued to a Russian letter they are a capital misread
// between Windows-1251 and Mac Cyrillic ("Ќовый" for "Новый").
bool IsSign(char32_t c) {
  // Looked up for every letter of a text: the Cyrillic block by a table.
  static constexpr auto kSouthSlavic = [] {
    std::array<bool, 0x100> in{};
    for (const char32_t letter : std::u32string_view(U"ЂЃЅЈЉЊЋЌЏђѓѕјљњћќџ"))
      in[letter - 0x0400] = true;
    return in;
  }();
  if (c < 0x80) return false;
  return c < 0x0400 || c > 0x04FF || kSouthSlavic[c - 0x0400];
}

// The small letters of the other Cyrillic languages: Ukrainian and
// Belarusian (є і ї ґ ў), Serbian and Macedonian (ђ ѓ ѕ ј љ њ ћ ќ џ).
bool IsOtherCyrillicSmall(char32_t c) {
  return (c >= 0x0452 && c <= 0x045F && c != 0x045D) || c == 0x0491;
}

// Of those, the Ukrainian ones, which open words of their own ("і", "її",
// "єдиний") and which no common misreading makes of a Russian capital.
bool IsUkrainianSmall(char32_t c) {
  return c == 0x0454 || c == 0x0456 || c == 0x0457 || c == 0x0491;
}

// The Serbian and Macedonian letters, capitals and small.
bool IsSouthSlavic(char32_t c) {
  return (c >= 0x0402 && c <= 0x040F && c != 0x0404 && c != 0x0406 && c != 0x0407 && c != 0x040D &&
          c != 0x040E) ||
         (c >= 0x0452 && c <= 0x045F && c != 0x0454 && c != 0x0456 && c != 0x0457 && c != 0x045D &&
          c != 0x045E);
}

// A text in Serbian or Macedonian holds their letters inside words of small
// letters ("могућност", "поља"), where a Russian text misread holds them only
// for a capital after a small letter: so many that its South Slavic letters
// are letters everywhere, capitals at a word's start too ("Џарвис").
bool WrittenSouthSlavic(std::u32string_view text) {
  std::uint64_t pair_cost = 0;
  std::size_t pairs = 0;
  std::size_t inside = 0;
  std::size_t small = 0;
  std::uint8_t previous = 0;
  for (const char32_t c : text) {
    if (previous >= kFirstSmall && IsSouthSlavic(c) && c >= 0x0450) ++inside;
    const std::uint8_t cls = LetterClass(c);
    if (previous != 0 && cls != 0) {
      pair_cost += kPairCost[previous][cls];
      ++pairs;
    }
    previous = cls;
    small += cls >= kFirstSmall;
  }
  return inside >= 3 && inside * 100 >= small && pair_cost <= kMostPairCost * pairs;
}

// The Ukrainian and Belarusian capitals.
bool IsUkrainianCapital(char32_t c) {
  return c == 0x0404 || c == 0x0406 || c == 0x0407 || c == 0x040E || c == 0x0490;
}

// Where c stands in a word of another Cyrillic language, and so is a letter
// there, never a misread capital or sign glued to its neighbours:
// - a small letter of theirs after a small letter ("могућност", "її"), a
//   Ukrainian one after a capital;
// - one opening a word: a small Ukrainian or Belarusian one ("і", "ўвод"),
//   the Serbian "ј" before a vowel ("је", "језик": read from Mac Cyrillic,
//   "ј" is a misread "А", which hardly stands before a vowel in Russian),
//   a Ukrainian capital before a letter ("Індекс");
// - a Ukrainian capital after a capital ("КРЫНІЦА");
// - an apostrophe between small letters ("аб’ект", "памʼять").
// `previous` is the letter class of the character before (`before`),
// `other_before` whether that one was such a letter itself.
bool InOtherWord(char32_t c, std::uint8_t previous, char32_t before, bool other_before,
                 char32_t next) {
  const bool small_before = previous >= kFirstSmall || other_before;
  if (IsOtherCyrillicSmall(c)) {
    if (small_before) return true;
    // After a capital only a Ukrainian letter ("Після"), but for "Р": UTF-8
    // read as Windows-1251 makes "Рі" of "г", "Рє" of "к", "Рї" of "п".
    if (previous != 0) return (IsUkrainianSmall(c) || c == 0x045E) && before != U'Р';
    if (IsSign(before)) return false;
    return IsUkrainianSmall(c) || c == 0x045E ||
           (c == 0x0458 &&
            (next == U'а' || next == U'е' || next == U'и' || next == U'о' || next == U'у'));
  }
  if (IsUkrainianCapital(c)) {
    if (previous != 0 && previous < kFirstSmall) return true;
    return previous == 0 && !IsSign(before) &&
           (IsRussianLetter(next) || IsOtherCyrillicSmall(next) || IsUkrainianCapital(next));
  }
  if (c == 0x2019 || c == 0x02BC) {
    return small_before && (LetterClass(next) >= kFirstSmall || IsOtherCyrillicSmall(next));
  }
  return false;
}

// Signs that stand against a word's first letter in Russian text (its opening
// quote; a no-break space where a space would be, not after one), and those
// that stand against its last (closing quotes, an ellipsis, a mark after a
// name). The other opening quotes cost: a misread capital turns into them
// ("„асто" for "Часто").
bool OpensWord(char32_t c, char32_t before) {
  if (c == 0x00A0) return before != 0 && before != ' ' && before != '\t';
  return c == 0x00AB;
}
bool ClosesWord(char32_t c) {
  return c == 0x00BB || c == 0x201C || c == 0x201D || c == 0x2019 || c == 0x2026 || c == 0x00A0 ||
         c == 0x2122 || c == 0x00AE;
}

// Two characters outside ASCII, neither a Russian letter, side by side: what
// a word misread leaves ("т…”’ќѕЋ"), but for closing signs together ("…»")
// and a no-break space beside a dash.
bool GluedForeign(char32_t before, char32_t c) {
  const auto foreign = [](char32_t x) { return x >= 0x80 && x != 0x00A0 && !IsRussianLetter(x); };
  return foreign(before) && foreign(c) && !(ClosesWord(before) && ClosesWord(c));
}

struct Score {
  std::uint64_t cost = 0;
  std::size_t letters = 0;
  std::size_t capitals = 0;
  // What any misreading leaves in the text it damages: odd characters, signs
  // glued to letters, a small letter followed by a capital.
  std::size_t marks = 0;
  std::size_t capital_words = 0;  // opening with two capitals
  // Letters taken for another Cyrillic language's, and what the pairs of
  // Russian letters side by side cost: text of a language costs little
  // there, Russian misread (where those letters stand for Russian ones) much.
  std::size_t other_letters = 0;
  std::uint64_t pair_cost = 0;
  std::size_t pairs = 0;
};

bool ReadsAsALanguage(const Score& s) {
  return s.pair_cost <= kMostPairCost * s.pairs;
}

// The cost of text as Russian under the letter-pair chain, runs of
// non-letters folded, as the detector scores a page.
// south_slavic: the text is written in Serbian or Macedonian; other_words:
// letters of other Cyrillic languages may stand in it. The cost only grows
// along the text: once it reaches `limit` the rest is not scored.
Score ScoreTextAs(std::u32string_view text, bool south_slavic, bool other_words,
                  std::uint64_t limit = UINT64_MAX) {
  Score s;
  std::uint8_t previous = 0;
  char32_t before = 0;   // the character before c
  char32_t earlier = 0;  // and the one before it
  std::size_t word_letters = 0;
  std::size_t word_capitals = 0;
  // The character before c is a letter of another Cyrillic language inside
  // a word of small letters ("могућност", "її"): a letter there, never a
  // misread capital glued to the next.
  bool after_other_letter = false;
  for (std::size_t i = 0; i < text.size() && s.cost < limit; ++i) {
    const char32_t c = text[i];
    // No Russian letter nor ASCII is another language's letter.
    const std::uint8_t letter = LetterClass(c);
    if (letter == 0 && c >= 0x80 && other_words &&
        ((south_slavic && IsSouthSlavic(c)) ||
         InOtherWord(c, previous, before, after_other_letter,
                     i + 1 < text.size() ? text[i + 1] : 0))) {
      // Costs as a character outside Russian text (an apostrophe as a
      // boundary), but bears no mark.
      s.cost += kPairCost[previous][0] + (IsTypographic(c) ? 0 : kOddCost);
      previous = 0;
      earlier = before;
      before = c;
      after_other_letter = true;
      ++s.other_letters;
      continue;
    }
    const bool other_before = std::exchange(after_other_letter, false);
    if (const std::uint8_t cls = letter) {
      s.cost += kPairCost[previous][cls];
      if (previous != 0) {
        s.pair_cost += kPairCost[previous][cls];
        ++s.pairs;
      }
      if (!other_before && IsSign(before) && !OpensWord(before, earlier)) {
        s.cost += kGluedCost;
        ++s.marks;
      }
      const bool capital = cls < kFirstSmall;
      s.capitals += capital;
      s.marks += capital && previous >= kFirstSmall;
      word_capitals = previous == 0 ? capital : word_capitals + capital;
      word_letters = previous == 0 ? 1 : word_letters + 1;
      if (word_letters == 2 && word_capitals == 2) ++s.capital_words;
      previous = cls;
      earlier = before;
      before = c;
      ++s.letters;
      // The small letters after it in its word, most of a text: each a pair,
      // none a mark, none opening the word with two capitals.
      for (; i + 1 < text.size() && IsRussianSmall(text[i + 1]); ++i) {
        const std::uint8_t small = LetterClass(text[i + 1]);
        s.cost += kPairCost[previous][small];
        s.pair_cost += kPairCost[previous][small];
        ++s.pairs;
        ++s.letters;
        ++word_letters;
        previous = small;
        earlier = before;
        before = text[i + 1];
      }
      continue;
    }
    if (previous != 0 || (c >= 0x80 && !IsTypographic(c))) s.cost += kPairCost[previous][0];
    if (c >= 0x80 && !IsTypographic(c)) {
      s.cost += kOddCost;
      ++s.marks;
    }
    if ((previous != 0 && IsSign(c) && !ClosesWord(c)) ||
        (!other_before && GluedForeign(before, c))) {
      s.cost += kGluedCost;
      ++s.marks;
    }
    previous = 0;
    earlier = before;
    before = c;
  }
  s.cost += kPairCost[previous][0];
  return s;
}

// Text taken for another Cyrillic language only where its Russian letters
// read as a language and outnumber its own several times (a tenth of the
// letters in Ukrainian or Serbian text; Russian read in the wrong table
// makes a quarter of them its letters).
Score ScoreText(std::u32string_view text, bool south_slavic) {
  const Score s = ScoreTextAs(text, south_slavic, true);
  if (s.other_letters == 0 || (ReadsAsALanguage(s) && s.other_letters <= s.letters / 4 + 2))
    return s;
  return ScoreTextAs(text, false, false);
}

// Bears what any misreading leaves: marks, or words of capitals where small
// letters stood (small letters misread between Windows-1251 and KOI8-R).
bool BearsMarks(const Score& s) {
  return s.marks > 0 || (s.capitals * 2 > s.letters && s.capital_words >= 2);
}

// Reads as Russian text does: real paragraphs cost 4.3 bits a letter (5.1 at
// the 99th percentile), text that is no language twice that.
bool ReadsAsRussian(const Score& s) {
  return s.cost <= kMostCostPerLetter * s.letters + kCostSlack;
}

// Text that bears none of the marks any misreading leaves: no repair can be
// worth it (a stretch of it bears none either), so it is not searched. Most
// text is this, in Russian or another Cyrillic language, and searching costs
// every pairing a pass.
bool PlainlyClean(std::u32string_view segment, bool south_slavic) {
  return !BearsMarks(ScoreText(segment, south_slavic));
}

// Characters that end any run: markup and line breaks.
bool EndsRun(char32_t c) {
  return c == '<' || c == '>' || c == '\n' || c == '\r';
}

// The signs Russian text holds most, told quickly: a no-break space, quotes,
// dashes, an ellipsis, the numero sign.
bool IsCommonSign(char32_t c) {
  switch (c) {
    case 0x00A0:
    case 0x00AB:
    case 0x00BB:
    case 0x2013:
    case 0x2014:
    case 0x2026:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2116:
      return true;
    default:
      return false;
  }
}

// Where a segment of text ends (at markup or a line break, or the text's
// end), and whether it surely bears no mark as ScoreText would find, told at
// a fraction of its work: ASCII, Russian letters and the common signs alone,
// no capital after a small letter, no sign glued to a letter or a sign where
// ScoreText counts it glued, fewer than two words opening with two capitals.
struct SegmentEnd {
  std::size_t end;
  bool high;      // holds a character beyond ASCII
  bool unmarked;  // surely bears no mark
};

// 16 characters from p packed into one byte each, saturated: a character
// beyond ASCII stays at 0x80 or above, ASCII stays itself.
#if defined(__SSE2__)
__m128i PackedSixteen(const char32_t* p) {
  const auto* v = reinterpret_cast<const __m128i*>(p);
  const __m128i low = _mm_packs_epi32(_mm_loadu_si128(v), _mm_loadu_si128(v + 1));
  const __m128i high = _mm_packs_epi32(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3));
  return _mm_packus_epi16(low, high);
}
#endif

// The first character at or after `at` that ends a run, or (with
// kBeyondAscii) is beyond ASCII; text.size() if none. Markup and ASCII text
// make most of a page, and a character at a time is most of what it costs.
template <bool kBeyondAscii>
std::size_t NextStop(std::u32string_view text, std::size_t at) {
  const char32_t* p = text.data();
  const std::size_t n = text.size();
  const auto stops = [](char32_t c) { return EndsRun(c) || (kBeyondAscii && c >= 0x80); };
  // Words are parted by a blank or two: told before a block is read.
  for (const std::size_t near = std::min(n, at + 4); at < near; ++at) {
    if (stops(p[at])) return at;
  }
#if defined(__SSE2__)
  while (at + 16 <= n) {
    const __m128i block = PackedSixteen(p + at);
    const __m128i enders = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')),
                                                     _mm_cmpeq_epi8(block, _mm_set1_epi8('>'))),
                                        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                                                     _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
    // A character past 0x7FFFFFFF packs to 0: looked at one by one, as a
    // character beyond ASCII is where that is a stop.
    __m128i found = _mm_or_si128(enders, _mm_cmpeq_epi8(block, _mm_setzero_si128()));
    if constexpr (kBeyondAscii)
      found = _mm_or_si128(found, _mm_cmplt_epi8(block, _mm_setzero_si128()));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(found));
    if (bits == 0) {
      at += 16;
      continue;
    }
    at += static_cast<std::size_t>(std::countr_zero(bits));
    if (stops(p[at])) return at;
    ++at;
  }
#endif
  for (; at < n; ++at) {
    if (stops(p[at])) return at;
  }
  return n;
}

// An 8-bit page's bytes read through its table, a character a byte, as
// DecodedText would give them: so that the finder decodes only the segments
// it searches. The table reads ASCII as itself and every other byte as a
// character beyond ASCII (ReadsAsciiAsItself).
struct ByteChances;

struct EightBitChars {
  std::string_view bytes;
  const CodeTable* table;
  std::array<bool, 256> small;  // the bytes that read as small Russian letters
  const ByteChances* chances;   // what each byte leaves the pairings

  std::size_t size() const { return bytes.size(); }
  char32_t operator[](std::size_t i) const {
    return (*table)[static_cast<unsigned char>(bytes[i])];
  }
};

bool IsSmallAt(std::u32string_view text, std::size_t i) {
  return IsRussianSmall(text[i]);
}
bool IsSmallAt(const EightBitChars& text, std::size_t i) {
  return text.small[static_cast<unsigned char>(text.bytes[i])];
}

bool ReadsAsciiAsItself(const CodeTable& table) {
  for (std::size_t b = 0; b < table.size(); ++b) {
    if (b < 0x80 ? table[b] != b : table[b] < 0x80) return false;
  }
  return true;
}

// NextStop on the bytes themselves: a byte below 0x80 is the character.
template <bool kBeyondAscii>
std::size_t NextStop(const EightBitChars& text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.bytes.data());
  const std::size_t n = text.bytes.size();
  const auto stops = [](unsigned char c) { return EndsRun(c) || (kBeyondAscii && c >= 0x80); };
  for (const std::size_t near = std::min(n, at + 4); at < near; ++at) {
    if (stops(p[at])) return at;
  }
#if defined(__SSE2__)
  for (; at + 16 <= n; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8('>'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
    if constexpr (kBeyondAscii) {
      found = _mm_or_si128(found, _mm_cmplt_epi8(block, _mm_setzero_si128()));
    }
    if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(found)); bits != 0)
      return at + static_cast<std::size_t>(std::countr_zero(bits));
  }
#endif
  for (; at < n; ++at) {
    if (stops(p[at])) return at;
  }
  return n;
}

template <class Text>
SegmentEnd FindSegmentEnd(const Text& text, std::size_t begin) {
  bool after_small = false;
  bool after_letter = false;
  char32_t sign = 0;        // the character before, when a common sign
  bool sign_opens = false;  // and it opens the word after it
  char32_t before = 0;
  std::size_t word_letters = 0;
  std::size_t word_capitals = 0;
  std::size_t capital_words = 0;
  std::size_t at = begin;
  bool high = false;
  for (; at < text.size(); before = text[at++]) {
    const char32_t c = text[at];
    if (c < 0x80) {
      if (EndsRun(c)) return {at, high, true};
      after_small = after_letter = false;
      sign = 0;
      word_letters = 0;
      // The ASCII after it moves nothing but `before`.
      const std::size_t stop = NextStop<true>(text, at + 1);
      at = stop - 1;
      continue;
    }
    high = true;
    // Letters first: they are most of what is beyond ASCII, and no sign is one.
    const std::uint8_t cls = LetterClass(c);
    if (cls == 0 && IsCommonSign(c)) {
      if (after_letter && !ClosesWord(c)) break;
      if (sign != 0 && sign != 0x00A0 && c != 0x00A0) break;
      sign_opens = OpensWord(c, before);
      sign = c;
      after_small = after_letter = false;
      word_letters = 0;
      continue;
    }
    const bool capital = cls < kFirstSmall;
    if (cls == 0 || (capital && after_small) || (sign != 0 && !sign_opens)) break;
    sign = 0;
    after_small = !capital;
    after_letter = true;
    word_capitals = word_letters == 0 ? capital : word_capitals + capital;
    if (++word_letters == 2 && word_capitals == 2 && ++capital_words >= 2) break;
    // The small letters after it, most of a word, move nothing but the count
    // of its letters: a word whose second letter is small opens with no two
    // capitals.
    std::size_t small = at + 1;
    while (small < text.size() && IsSmallAt(text, small)) ++small;
    if (small > at + 1) {
      word_letters += small - at - 1;
      after_small = true;
      at = small - 1;
    }
  }
  if (at == text.size()) return {at, high, true};
  return {NextStop<false>(text, at), true, false};
}

// ---- candidates ------------------------------------------------------------

struct Candidate {
  DamagedRun run;
  std::int64_t rank = 0;  // its gain, less the doubt its pairing carries
};

// How a candidate came about.
struct Pairing {
  Misreading how;
  bool from_utf8;
  bool cyrillic_reading;
  int rare;  // how many of its two encodings are rare
};

bool IsAscii(char32_t c) {
  return c < 0x80;
}

bool IsAsciiByte(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// Length of the well-formed UTF-8 sequence at bytes[at], or 0.
std::size_t Utf8Length(std::string_view bytes, std::size_t at, char32_t& code) {
  const platform::CodePoint c = platform::NextCodePoint(bytes, at);
  if (!c.valid) return 0;
  code = c.value;
  return c.length;
}

// Worth repairing: far likelier Russian, or a typographic sign whose every
// character came out of a UTF-8 sequence misread.
bool WorthRepairing(std::u32string_view damaged, const Score& before, std::u32string_view repaired,
                    const Pairing& pairing, std::uint64_t& gain) {
  // A run bearing no mark of a misreading is clean text however it scores
  // ("АААААААААА!"), and the repair must read as Russian.
  if (!BearsMarks(before)) return false;
  // A repair is meant to read as Russian: letters of other languages in it
  // get no discount.
  // Scored only as far as it can still cost less.
  const Score after = ScoreTextAs(repaired, false, false, before.cost);
  if (after.cost >= before.cost || !ReadsAsRussian(after)) return false;
  // Misreading one 8-bit table as another turns letters into signs, and only
  // a few signs (dashes, quotes) into letters: a "repair" that takes many
  // letters away reads clean text.
  if (!pairing.from_utf8 && before.letters > after.letters + after.letters / 8) return false;
  gain = before.cost - after.cost;
  if (after.letters >= kLeastLetters) {
    // Two Cyrillic readings may differ in a few letters alone (capitals and я
    // between Windows-1251 and Mac Cyrillic): what must pay is each change.
    std::size_t changed = 0;
    if (damaged.size() == repaired.size()) {
      for (std::size_t i = 0; i < damaged.size(); ++i) changed += damaged[i] != repaired[i];
    } else {
      changed = after.letters;
    }
    // A letter the repair turns into a sign must pay for itself: clean text
    // would lose its capitals to opening quotes that way ("Чужое" as "„ужое").
    const std::size_t lost = before.letters > after.letters ? before.letters - after.letters : 0;
    const std::size_t changes = std::max<std::size_t>(std::min(changed, after.letters), 1);
    const std::uint64_t least = gain >= kStrongChange * changes ? kLeastGainStrong : kLeastGain;
    return gain >= least + kLostLetterCost * lost && gain >= kGainPerLetter * changes;
  }
  if (!pairing.from_utf8 || after.letters != 0) return false;
  // Signs alone: each was a UTF-8 sequence read as two or three characters,
  // one at least odd in Russian text; through a Cyrillic reading only the
  // three-byte ones (dashes, quotes, ellipsis), as two Cyrillic letters so
  // often stand for a two-byte sign by chance.
  std::size_t signs = 0;
  for (const char32_t c : repaired) {
    if (IsAscii(c)) continue;
    if (!IsTypographic(c)) return false;
    ++signs;
  }
  const bool odd = std::any_of(damaged.begin(), damaged.end(), [](char32_t c) {
    return !IsAscii(c) && !IsRussianLetter(c) && !IsTypographic(c);
  });
  const std::size_t per_sign = pairing.cyrillic_reading ? 3 : 2;
  return odd && signs > 0 && damaged.size() >= repaired.size() + (per_sign - 1) * signs;
}

// The scores of a segment's stretches as they stand, by their bounds: the
// pairings of one reading mostly take the same stretches.
struct DamagedScores {
  bool south_slavic = false;  // the text is written in Serbian or Macedonian
  std::map<std::pair<std::size_t, std::size_t>, Score> known;
};

// The score of segment[begin, end) as it stands, worked out once for all pairings.
const Score& DamagedScore(std::u32string_view segment, std::size_t begin, std::size_t end,
                          DamagedScores& scores) {
  auto known = scores.known.find({begin, end});
  if (known == scores.known.end()) {
    known = scores.known
                .emplace(std::pair{begin, end},
                         ScoreText(segment.substr(begin, end - begin), scores.south_slavic))
                .first;
  }
  return known->second;
}

void AddCandidate(std::u32string_view segment, std::size_t offset, std::size_t begin,
                  std::size_t end, std::u32string repaired, const Pairing& pairing,
                  DamagedScores& scores, std::vector<Candidate>& out) {
  const std::u32string_view damaged = segment.substr(begin, end - begin);
  std::uint64_t gain = 0;
  if (!WorthRepairing(damaged, DamagedScore(segment, begin, end, scores), repaired, pairing, gain))
    return;
  const auto rank =
      static_cast<std::int64_t>(gain) - static_cast<std::int64_t>(kRarePenalty) * pairing.rare;
  out.push_back({{offset + begin, offset + end, std::move(repaired), pairing.how}, rank});
}

// UTF-8 read as `reading`: the stretches whose bytes in that reading are
// well-formed UTF-8 holding at least one multi-byte sequence.
void FindUtf8Misread(std::u32string_view segment, std::size_t offset, const EightBit& reading,
                     DamagedScores& scores, std::vector<Candidate>& out) {
  std::string bytes;
  bytes.reserve(segment.size());
  std::size_t start = 0;  // first character of the encodable stretch in bytes
  const auto scan = [&](std::size_t stop) {
    // bytes[i] stands for segment[start + i].
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t run_begin = i;
      std::u32string decoded;
      bool multi = false;
      while (i < bytes.size()) {
        char32_t code = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        if (code >= 0x80) {
          length = Utf8Length(bytes, i, code);
          if (length == 0) break;
          multi = true;
        }
        decoded.push_back(code);
        i += length;
      }
      // Trim ASCII at both ends: it reads the same either way.
      std::size_t run_end = i;
      std::size_t lead = 0;
      while (run_begin + lead < run_end && IsAsciiByte(bytes[run_begin + lead])) ++lead;
      std::size_t trail = 0;
      while (run_end - trail > run_begin + lead && IsAsciiByte(bytes[run_end - trail - 1])) ++trail;
      if (multi && run_end - trail > run_begin + lead) {
        AddCandidate(segment, offset, start + run_begin + lead, start + run_end - trail,
                     decoded.substr(lead, decoded.size() - lead - trail),
                     {{"utf-8", reading.name}, true, reading.cyrillic, reading.rare}, scores, out);
      }
      if (i < bytes.size()) ++i;  // a byte that begins no sequence here
    }
    bytes.clear();
    start = stop + 1;
  };
  for (std::size_t k = 0; k < segment.size(); ++k) {
    const std::optional<std::uint8_t> byte = reading.Encode(segment[k]);
    if (!byte) {
      scan(k);
      continue;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  scan(segment.size());
}

// Text written in `written` and read as `read`, both Cyrillic 8-bit: each
// stretch the wrong reading can hold, taken back through both tables.
void FindEightBitMisread(std::u32string_view segment, std::size_t offset, const EightBit& written,
                         const EightBit& read, DamagedScores& scores, std::vector<Candidate>& out) {
  std::size_t k = 0;
  while (k < segment.size()) {
    while (k < segment.size() && (IsAscii(segment[k]) || !read.Encode(segment[k]))) ++k;
    const std::size_t begin = k;
    std::size_t end = k;
    while (k < segment.size()) {
      const std::optional<std::uint8_t> byte = read.Encode(segment[k]);
      if (!byte) break;
      if (written.round_trip[*byte] == kNoRoundTrip) break;  // would not round-trip
      ++k;
      if (!IsAscii(segment[k - 1])) end = k;
    }
    // A stretch bearing no mark of a misreading is never repaired: most are
    // such, and are not taken back at all.
    if (end > begin && BearsMarks(DamagedScore(segment, begin, end, scores))) {
      std::u32string repaired(end - begin, U'\0');
      for (std::size_t i = begin; i < end; ++i)
        repaired[i - begin] = written.round_trip[*read.Encode(segment[i])];
      AddCandidate(segment, offset, begin, end, std::move(repaired),
                   {{written.name, read.name}, false, true, written.rare + read.rare}, scores, out);
    }
  }
}

// ---- pairings that can win --------------------------------------------------

// Which pairings a segment's characters leave a chance, found in one pass:
// a misreading of UTF-8 needs a character that its reading makes a sequence's
// first byte followed by one it makes a following byte, and one of two 8-bit
// tables needs as many characters taken back to Russian letters as a repair
// of letters holds at least. Text of another alphabet leaves none.
// Each pairing's count of letters kept in bits across three words, one bit
// of each a pairing, up to the four letters that are enough: a character
// then costs the same few operations however many pairings it serves.
struct LetterTally {
  static_assert(kLeastLetters == 4);
  std::uint32_t ones = 0;
  std::uint32_t twos = 0;
  std::uint32_t enough = 0;

  // Counts a letter for each pairing of pairings; returns those with enough.
  std::uint32_t Add(std::uint32_t pairings) {
    const std::uint32_t carry = ones & pairings;
    ones ^= pairings;
    enough |= twos & carry;
    twos ^= carry;
    return enough;
  }
};

class PairingFilter {
 public:
  explicit PairingFilter(const std::vector<std::unique_ptr<EightBit>>& readings) {
    for (std::size_t r = 0; r < readings.size(); ++r) {
      const EightBit& reading = *readings[r];
      for (char32_t c = 0x80; c < kReverseLimit; ++c) {
        const std::optional<std::uint8_t> byte = reading.Encode(c);
        if (!byte) continue;
        if (*byte >= 0xC2 && *byte <= 0xF4) lead_[c] |= 1u << r;
        if (*byte >= 0x80 && *byte <= 0xBF) follow_[c] |= 1u << r;
      }
    }
    for (const auto& written : readings) {
      if (!written->cyrillic) continue;
      for (const auto& read : readings) {
        if (read == written || !read->cyrillic) continue;
        const std::uint32_t bit = 1u << eight_bit_.size();
        eight_bit_.push_back({written.get(), read.get()});
        for (char32_t c = 0x80; c < kReverseLimit; ++c) {
          const std::optional<std::uint8_t> byte = read->Encode(c);
          if (!byte) continue;
          const char32_t back = (*written->table)[*byte];
          if (IsRussianLetter(back) && written->Encode(back) == byte) to_letter_[c] |= bit;
        }
      }
    }
  }

  // The pairs of 8-bit tables, written then read, in the order they are tried.
  const std::vector<std::pair<const EightBit*, const EightBit*>>& EightBitPairings() const {
    return eight_bit_;
  }

  // What each byte of an 8-bit page read through `table` leaves the
  // pairings, for the same answers as below on its bytes.
  ByteChances ForBytes(const CodeTable& table) const;

  // Bit r for each reading r in which a misreading of UTF-8 may stand.
  std::uint32_t Utf8Readings(std::u32string_view segment) const {
    std::uint32_t found = 0;
    std::uint32_t lead = 0;  // of the character before
    for (const char32_t c : segment) {
      const bool known = c >= 0x80 && c < kReverseLimit;
      if (known) found |= lead & follow_[c];
      lead = known ? lead_[c] : 0;
    }
    return found;
  }

  // Every pairing's bit.
  std::uint32_t AllEightBit() const { return (1u << eight_bit_.size()) - 1; }

  // Bit p for each pairing p of EightBitPairings() that may repair letters.
  std::uint32_t EightBitReadings(std::u32string_view segment) const {
    LetterTally tally;
    const std::uint32_t all = (1u << eight_bit_.size()) - 1;
    for (const char32_t c : segment) {
      if (c < 0x80 || c >= kReverseLimit) continue;
      if (tally.Add(to_letter_[c]) == all) break;
    }
    return tally.enough;
  }

 private:
  std::array<std::uint8_t, kReverseLimit> lead_{};
  std::array<std::uint8_t, kReverseLimit> follow_{};
  std::array<std::uint32_t, kReverseLimit> to_letter_{};
  std::vector<std::pair<const EightBit*, const EightBit*>> eight_bit_;
};

// PairingFilter's tables for the bytes of an 8-bit page: 0 for a byte that
// reads as ASCII or beyond the tables, whose character those skip.
struct ByteChances {
  std::array<std::uint8_t, 256> lead{};
  std::array<std::uint8_t, 256> follow{};
  std::array<std::uint32_t, 256> to_letter{};

  std::uint32_t Utf8Readings(std::string_view segment) const {
    std::uint32_t found = 0;
    std::uint32_t before = 0;
    for (const char byte : segment) {
      const auto b = static_cast<unsigned char>(byte);
      found |= before & follow[b];
      before = lead[b];
    }
    return found;
  }

  std::uint32_t EightBitReadings(std::string_view segment, std::uint32_t all) const {
    LetterTally tally;
    for (const char byte : segment) {
      if (tally.Add(to_letter[static_cast<unsigned char>(byte)]) == all) break;
    }
    return tally.enough;
  }
};

ByteChances PairingFilter::ForBytes(const CodeTable& table) const {
  ByteChances chances;
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t c = table[b];
    if (c < 0x80 || c >= kReverseLimit) continue;
    chances.lead[b] = lead_[c];
    chances.follow[b] = follow_[c];
    chances.to_letter[b] = to_letter_[c];
  }
  return chances;
}

const PairingFilter& Pairings() {
  static const PairingFilter filter(Readings());
  return filter;
}

// Adds to runs, in order, the likeliest repair of each place among one
// segment's candidates, none overlapping another: looked up by place, so that
// a page of many runs costs no more than their number.
void TakeLikeliest(std::vector<Candidate>& candidates, std::vector<DamagedRun>& runs) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank > b.rank; });
  std::map<std::size_t, DamagedRun> taken;  // by where each begins
  for (Candidate& c : candidates) {
    auto next = taken.lower_bound(c.run.begin);
    if (next != taken.end() && next->first < c.run.end) continue;
    if (next != taken.begin() && std::prev(next)->second.end > c.run.begin) continue;
    taken.emplace_hint(next, c.run.begin, std::move(c.run));
  }
  for (auto& [begin, run] : taken) runs.push_back(std::move(run));
  candidates.clear();
}

// A segment's characters: of a text, a view; of an 8-bit page, decoded.
std::u32string_view SegmentOf(std::u32string_view text, std::size_t begin, std::size_t end,
                              std::u32string&) {
  return text.substr(begin, end - begin);
}
std::u32string_view SegmentOf(const EightBitChars& text, std::size_t begin, std::size_t end,
                              std::u32string& decoded) {
  decoded.resize(end - begin);
  for (std::size_t i = begin; i < end; ++i) decoded[i - begin] = text[i];
  return decoded;
}

template <class Text>
std::vector<DamagedRun> FindIn(const Text& text) {
  std::vector<DamagedRun> runs;
  std::vector<Candidate> candidates;
  const auto& readings = Readings();
  const PairingFilter& pairings = Pairings();
  // Read once some text needs it.
  std::optional<bool> south_slavic;
  std::u32string decoded;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const SegmentEnd found = FindSegmentEnd(text, begin);
    const std::size_t end = found.end;
    if (!found.high || found.unmarked) {
      begin = end + 1;
      continue;
    }
    // The pairings that can win first: text of another alphabet leaves none,
    // and is not scored (nor, on an 8-bit page, decoded) at all.
    std::uint32_t eight_bit = 0, utf8 = 0;
    std::u32string_view segment;
    if constexpr (std::is_same_v<Text, EightBitChars>) {
      const std::string_view bytes = text.bytes.substr(begin, end - begin);
      eight_bit = text.chances->EightBitReadings(bytes, pairings.AllEightBit());
      utf8 = text.chances->Utf8Readings(bytes);
      if ((eight_bit | utf8) != 0) segment = SegmentOf(text, begin, end, decoded);
    } else {
      segment = SegmentOf(text, begin, end, decoded);
      eight_bit = pairings.EightBitReadings(segment);
      utf8 = pairings.Utf8Readings(segment);
    }
    if ((eight_bit | utf8) != 0) {
      // Only a segment holding a Serbian or Macedonian letter reads otherwise
      // in a text written in those languages.
      const bool south_slavic_here = std::any_of(segment.begin(), segment.end(), IsSouthSlavic);
      if (south_slavic_here && !south_slavic) {
        std::u32string whole;
        whole.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) whole[i] = text[i];
        south_slavic = WrittenSouthSlavic(whole);
      }
      const bool written_south_slavic = south_slavic_here && *south_slavic;
      if (!PlainlyClean(segment, written_south_slavic)) {
        DamagedScores scores{written_south_slavic, {}};
        for (std::size_t r = 0; r < readings.size(); ++r) {
          if ((utf8 >> r) & 1u) FindUtf8Misread(segment, begin, *readings[r], scores, candidates);
        }
        const auto& pairs = pairings.EightBitPairings();
        for (std::size_t p = 0; p < pairs.size(); ++p) {
          if ((eight_bit >> p) & 1u) {
            FindEightBitMisread(segment, begin, *pairs[p].first, *pairs[p].second, scores,
                                candidates);
          }
        }
        // Candidates never cross a segment's end.
        TakeLikeliest(candidates, runs);
      }
    }
    begin = end + 1;
  }
  return runs;
}

}  // namespace

std::vector<DamagedRun> FindDoubleDecoded(std::u32string_view text) {
  return FindIn(text);
}

std::vector<DamagedRun> FindDoubleDecoded(std::string_view bytes, const CodeTable& table) {
  if (ReadsAsciiAsItself(table)) {
    const ByteChances chances = Pairings().ForBytes(table);
    EightBitChars text{bytes, &table, {}, &chances};
    for (std::size_t b = 0; b < 256; ++b) text.small[b] = IsRussianSmall(table[b]);
    return FindIn(text);
  }
  std::u32string text(bytes.size(), U'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    text[i] = table[static_cast<unsigned char>(bytes[i])];
  return FindIn(std::u32string_view(text));
}

std::u32string Repaired(std::u32string_view text, const std::vector<DamagedRun>& runs) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const DamagedRun& run : runs) {
    out.append(text.substr(at, run.begin - at));
    out.append(run.repaired);
    at = run.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace textlib
