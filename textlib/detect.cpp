#include "textlib/detect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textlib/char_class.h"
#include "textlib/encodings.h"
#include "textlib/russian_letters.h"

namespace textlib {
namespace {

#include "textlib/letter_pairs.inc"

// The 8-bit readings scored, each with the reading it resembles: one that
// reads Russian text the same but for a few letters (Mac Cyrillic differs from
// Windows-1251 in the capitals, я and ё; KOI8-U from KOI8-R in the Ukrainian
// letters alone). A reading is answered over the one it resembles only when it
// is clearly likelier; on a tie the resembled, commoner one stands.
struct ScoredReading {
  Reading reading;
  Charset charset;
  Reading resembles;
  // Ukrainian letters are expected here: they mark the reading, never cost.
  bool ukrainian;
  // Set against its pair by the case of its capitals, which the other
  // reading has at other bytes.
  bool by_case;
};
constexpr ScoredReading kScored[] = {
    {Reading::kWindows1251, Charset::kWindows1251, Reading::kWindows1251, false, true},
    {Reading::kKoi8r, Charset::kKoi8r, Reading::kKoi8r, false, false},
    {Reading::kCp866, Charset::kIbm866, Reading::kCp866, false, false},
    {Reading::kIso88595, Charset::kIso88595, Reading::kIso88595, false, false},
    {Reading::kMacCyrillic, Charset::kMacCyrillic, Reading::kWindows1251, false, true},
    {Reading::kKoi8u, Charset::kKoi8u, Reading::kKoi8r, true, false},
};
constexpr std::size_t kScoredCount = std::size(kScored);

constexpr std::size_t IndexOfScored(Reading reading) {
  for (std::size_t r = 0; r < kScoredCount; ++r)
    if (kScored[r].reading == reading) return r;
  return kScoredCount;
}
// The other reading of a resembling pair, or the reading itself.
constexpr std::size_t PartnerOf(std::size_t r) {
  if (kScored[r].resembles != kScored[r].reading) return IndexOfScored(kScored[r].resembles);
  for (std::size_t other = 0; other < kScoredCount; ++other)
    if (other != r && kScored[other].resembles == kScored[r].reading) return other;
  return r;
}
// A resembled reading is scored itself, resembles no other, and is resembled
// by one reading at most: they make a pair.
static_assert([] {
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    const std::size_t p = IndexOfScored(kScored[r].resembles);
    if (p == kScoredCount || kScored[p].resembles != kScored[p].reading) return false;
    if (PartnerOf(PartnerOf(r)) != r) return false;
  }
  return true;
}());

// What a byte a Russian page hardly holds in that reading (box drawing, letters
// of other alphabets, unassigned) costs beyond being a word boundary.
constexpr std::uint8_t kOddByteCost = 14 * kCostScale;
// Mac Cyrillic against Windows-1251 (capitals read by case, signs by place):
// what a capital costs beyond its small letter at a word's start, after a
// capital, and glued after a small letter; a small letter starting a
// sentence; a sign out of its place; an odd byte that is the other's letter;
// a quotation mark left unmatched.
constexpr std::uint64_t kCapitalStart = 3 * kCostScale;
constexpr std::uint64_t kCapitalAfterCapital = 1 * kCostScale;
constexpr std::uint64_t kCapitalAfterSmall = 12 * kCostScale;
constexpr std::uint64_t kSmallStartingSentence = 2 * kCostScale;
constexpr std::uint64_t kSignOutOfPlace = 24 * kCostScale;
constexpr std::uint8_t kOddForLetter = 12 * kCostScale;
constexpr std::uint64_t kUnmatchedQuote = 14 * kCostScale;
constexpr std::uint64_t kDashOpeningText = 9 * kCostScale;
// How much likelier the resembling reading must be to be answered, and within
// how much of it the resembled one leaves the page unknown.
constexpr std::uint64_t kPairMargin = 4 * kCostScale;
constexpr std::uint64_t kPairUnsure = 2 * kCostScale;
// How much less likely the runner-up must be before a reading is answered.
constexpr std::uint64_t kAnswerMargin = 12 * kCostScale;
// How much likelier than the Cyrillic reading another alphabet's must be
// to make the page unknown.
constexpr std::uint64_t kForeignMargin = 6 * kCostScale;
// What a letter of a page pairing up as Chinese, Japanese or Korean may cost
// on average in the Cyrillic reading answered: Russian text costs 4-7 bits.
constexpr std::uint64_t kCjkCostPerLetter = 9 * kCostScale;

// The pair statistics with a capital read as its small letter plus the cost
// of its case where it stands: the help text the statistics come from holds
// too few capitals to tell their pairs, and the case is what tells Mac
// Cyrillic from Windows-1251.
using CasedCosts = std::array<std::array<std::uint16_t, kClassCount + 1>, kClassCount + 1>;
const CasedCosts& CasedCostTable() {
  static const CasedCosts kTable = [] {
    CasedCosts t{};
    const auto capital = [](int c) { return c >= 1 && c < 34; };
    const auto small_of = [&](int c) { return capital(c) ? c + 33 : c; };
    for (int p = 0; p < kClassCount; ++p) {
      for (int n = 0; n < kClassCount; ++n) {
        std::uint64_t cost = kPairCost[small_of(p)][small_of(n)];
        if (capital(n)) {
          cost += capital(p) ? kCapitalAfterCapital : p >= 34 ? kCapitalAfterSmall : kCapitalStart;
        }
        t[p][n] = static_cast<std::uint16_t>(cost);
      }
    }
    return t;
  }();
  return kTable;
}

// The letter classes of the statistics are those of textlib/russian_letters.h,
// the odd byte after them.
static_assert(RussianLetterClass(U'я') + 1 == kClassCount);
constexpr std::uint8_t kFirstSmallLetter = RussianLetterClass(U'а');
// What Russian pages hold beyond ASCII besides letters: a word boundary at no
// extra cost. Rare signs count: CP866 letters read as Windows-1251 are signs
// such as ¤ ¦ ¬ and the soft hyphen.
constexpr std::u32string_view kTypography =
    U"\u00A0\u00AB\u00BB\u2014\u2013\u2026\u2116\u201C\u201D\u201E\u2018\u2019\u2022\u00B7"
    U"\u00B0\u00B1\u00A9\u00AE\u2122\u20AC";  // « » — – … № “ ” „ ‘ ’ • · ° ± © ® ™ €
constexpr std::u32string_view kUkrainian = U"ІіЇїЄєҐґ";

std::uint8_t ClassOf(char32_t c, bool ukrainian) {
  if (c < 0x80) return 0;
  if (const std::uint8_t letter = RussianLetterClass(c)) return letter;
  if (kTypography.find(c) != std::u32string_view::npos) return 0;
  if (ukrainian && kUkrainian.find(c) != std::u32string_view::npos) return 0;
  return kOddByte;
}

// kEnd: the text's start or end, or a tag, which parts words as a blank.
enum class Side : std::uint8_t { kBlank, kEnd, kLetter, kDigit, kPunct };

constexpr Side SideOf(char c) {
  if (IsHtmlBlank(c)) return Side::kBlank;
  if (c == '<') return Side::kEnd;
  if (IsAsciiLetter(c)) return Side::kLetter;
  if (IsAsciiDigit(c)) return Side::kDigit;
  return Side::kPunct;
}
constexpr auto kAsciiSides = [] {
  std::array<Side, 128> sides{};
  for (int c = 0; c < 128; ++c) sides[c] = SideOf(static_cast<char>(c));
  return sides;
}();

// Where a sign stands in running text, which tells a sign in its place from
// the other reading's capital standing for it: an opening quotation mark
// before a word, a closing one after it, a dash between blanks.
enum class Place : std::uint8_t {
  kNone,      // not a sign set against a letter
  kOpening,   // « ‘ „
  kClosing,   // » ’ … ™
  kQuote,     // “ opens in English, closes in Russian „…“: either
  kDash,      // — –
  kBlank,     // no-break space: between words
  kNumero,    // № before a number
  kBullet,    // • between blanks
  kCurrency,  // € beside a number
};

Place PlaceOf(char32_t c) {
  switch (c) {
    case U'«':
    case U'‘':
    case U'„':
      return Place::kOpening;
    case U'»':
    case U'’':
    case U'”':
    case U'…':
    case U'™':
      return Place::kClosing;
    case U'“':
      return Place::kQuote;
    case U'—':
    case U'–':
      return Place::kDash;
    case U'\u00A0':
      return Place::kBlank;
    case U'№':
      return Place::kNumero;
    case U'•':
      return Place::kBullet;
    case U'€':
      return Place::kCurrency;
    default:
      return Place::kNone;
  }
}

// Quotation marks open and close in pairs: « », ‘ ’, and “ ” or „ “.
constexpr std::size_t kQuotePairs = 3;
std::uint8_t QuotesOf(char32_t c) {
  switch (c) {
    case U'«':
    case U'»':
      return 1;
    case U'‘':
    case U'’':
      return 2;
    case U'“':
    case U'”':
    case U'„':
      return 3;
    default:
      return 0;
  }
}

// What a sign set against the other reading's letter costs in its place:
// about how rare it is in Russian text. Out of its place it costs as an odd
// byte, so that a sign never wins by standing for a letter.
std::uint8_t CostInPlace(char32_t c) {
  switch (c) {
    case U'«':
    case U'»':
    case U'—':
      return 2 * kCostScale;
    case U'–':
    case U'“':
    case U'”':
    case U'„':
    case U'…':
    case U'\u00A0':
      return 4 * kCostScale;
    default:
      return 8 * kCostScale;
  }
}

// A byte >= 0x80 under each reading: its letter class (0 for a non-letter) and
// what it costs beyond the pair it makes.
struct HighByte {
  std::uint8_t cls;
  std::uint8_t extra;
  // Set against the other reading of its pair: a letter there that is a sign
  // here costs by where it stands.
  Place place;
  std::uint8_t in_place;  // its cost where it stands right
  bool blank;             // a no-break space
  Side side;              // as what stands beside a sign
  std::uint8_t quotes;    // the pair of quotation marks it belongs to, or 0
  // Set against the other reading's letter, an odd byte costs more still.
  std::uint8_t odd_contested;
};
using HighBytes = std::array<std::array<HighByte, 128>, kScoredCount>;

// Made from the encodings' own tables, so that a reading added there is
// scored by the same rule.
const HighBytes& HighByteTable() {
  static const HighBytes kTable = [] {
    HighBytes table{};
    const auto char_of = [](std::size_t r, int b) {
      return (*EncodingOf(kScored[r].charset).to_unicode)[0x80 + b];
    };
    const auto class_of = [&](std::size_t r, int b) {
      return ClassOf(char_of(r, b), kScored[r].ukrainian);
    };
    for (std::size_t r = 0; r < kScoredCount; ++r) {
      const std::size_t partner = PartnerOf(r);
      for (int b = 0; b < 128; ++b) {
        const char32_t c = char_of(r, b);
        const std::uint8_t cls = class_of(r, b);
        const std::uint8_t there = class_of(partner, b);
        const bool contested = cls == 0 && there != 0 && there != kOddByte;
        HighByte& h = table[r][b];
        h.blank = c == U'\u00A0';
        h.side = cls != 0 && cls != kOddByte ? Side::kLetter
                 : h.blank                   ? Side::kBlank
                                             : Side::kPunct;
        if (cls == kOddByte) {
          h.extra = kOddByteCost;
          if (there != 0 && there != kOddByte && kScored[r].by_case)
            h.odd_contested = kOddForLetter;
        } else {
          h.cls = cls;
          if (contested && kScored[r].by_case) {
            h.place = PlaceOf(c);
            h.in_place = h.place == Place::kNone ? kOddByteCost : CostInPlace(c);
            h.quotes = QuotesOf(c);
          }
        }
      }
    }
    return table;
  }();
  return kTable;
}

// The letter-pair statistics of the other alphabets whose 8-bit pages a
// Cyrillic reading could take for Russian (scripts/build_alphabet_pairs.py).
struct AlphabetModel {
  std::u32string_view lower, upper;  // class 1.. the small letters, then the capitals
  int classes;
  const std::uint8_t* cost;  // classes x classes, row the previous class
};
#include "textlib/alphabet_pairs.inc"

// Each alphabet in the 8-bit encoding its pages mostly came in; the others of
// the same alphabet hold its letters at the same bytes.
struct ForeignReading {
  Charset charset;
  std::size_t alphabet;  // into kAlphabets
};
constexpr ForeignReading kForeign[] = {
    {Charset::kWindows1253, 0},  // Greek (ISO-8859-7 differs in a few capitals)
    {Charset::kWindows1255, 1},  // Hebrew (ISO-8859-8 alike)
    {Charset::kWindows1256, 2},  // Arabic
    {Charset::kWindows874, 3},   // Thai
};
constexpr std::size_t kForeignCount = std::size(kForeign);
static_assert(std::size(kAlphabets) == kForeignCount);

// A byte >= 0x80 under each foreign reading: its class there and its extra cost.
using ForeignBytes = std::array<std::array<HighByte, 128>, kForeignCount>;

const ForeignBytes& ForeignByteTable() {
  static const ForeignBytes kTable = [] {
    ForeignBytes table{};
    for (std::size_t f = 0; f < kForeignCount; ++f) {
      const AlphabetModel& m = kAlphabets[kForeign[f].alphabet];
      const CodeTable& codes = *EncodingOf(kForeign[f].charset).to_unicode;
      for (int b = 0; b < 128; ++b) {
        const char32_t c = codes[0x80 + b];
        std::size_t at = m.lower.find(c);
        std::size_t cls = at != std::u32string_view::npos ? at + 1 : 0;
        if (cls == 0 && (at = m.upper.find(c)) != std::u32string_view::npos)
          cls = m.lower.size() + at + 1;
        const bool typography = kTypography.find(c) != std::u32string_view::npos;
        table[f][b].cls = static_cast<std::uint8_t>(cls);
        table[f][b].extra = cls == 0 && !typography ? kOddByteCost : std::uint8_t{0};
      }
    }
    return table;
  }();
  return kTable;
}

// Which bytes of a page a reader sees: the text between tags and the values
// of alt, title (shown as text) and content (read as text). Markup is ASCII,
// so each ASCII byte moves it on; a byte >= 0x80 is seen when Shown().
class ReaderView {
 public:
  // Moves past the ASCII byte at `at`; true when it stands in what is seen or
  // ends it (the "<" of a tag, the quote that closes a value).
  // Inlined: called for most bytes of a tag.
  [[gnu::always_inline]] bool Ascii(std::string_view page, std::size_t at) {
    const char c = page[at];
    switch (state_) {
      case kText:
        if (c == '<' && StartsTag(page, at)) state_ = kBetween;
        return true;
      case kBetween:
      case kName:
        if (c == '>') {
          state_ = kText;
        } else if (c == '=' && state_ == kName) {
          state_ = kBeforeValue;
        } else if (IsHtmlBlank(c) || c == '/') {
          state_ = state_ == kName ? kAfterName : kBetween;
        } else {
          if (state_ == kBetween) name_length_ = 0;
          state_ = kName;
          if (name_length_ < sizeof name_) name_[name_length_] = LowerAscii(c);
          ++name_length_;
        }
        return false;
      case kAfterName:
        if (c == '=') {
          state_ = kBeforeValue;
        } else if (c == '>') {
          state_ = kText;
        } else if (c == '/') {
          state_ = kBetween;
        } else if (!IsHtmlBlank(c)) {  // the next attribute's name
          state_ = kName;
          name_[0] = LowerAscii(c);
          name_length_ = 1;
        }
        return false;
      case kBeforeValue:
        if (IsHtmlBlank(c)) return false;
        if (c == '>') {
          state_ = kText;
          return false;
        }
        shown_value_ = NameIsShown();
        if (c == '"' || c == '\'') {
          state_ = kQuoted;
          quote_ = c;
          return false;
        }
        state_ = kUnquoted;
        return shown_value_;
      case kQuoted:
        if (c == quote_) state_ = kBetween;
        return shown_value_;
      case kUnquoted:
        if (c == '>' || IsHtmlBlank(c)) state_ = c == '>' ? kText : kBetween;
        return shown_value_;
    }
    return false;
  }

  // In text between tags, where only a "<" moves the view on.
  bool InText() const { return state_ == kText; }
  // In a value no reader sees, the quote that closes it (0 elsewhere): up to
  // it and with it nothing is seen, and Shown() is false without moving.
  char HiddenQuote() const { return state_ == kQuoted && !shown_value_ ? quote_ : 0; }

  // Whether a byte >= 0x80 here is seen.
  bool Shown() {
    switch (state_) {
      case kText:
        return true;
      case kBeforeValue:  // an unquoted value opens with it
        shown_value_ = NameIsShown();
        state_ = kUnquoted;
        return shown_value_;
      case kQuoted:
      case kUnquoted:
        return shown_value_;
      default:
        return false;
    }
  }

 private:
  enum State : std::uint8_t {
    kText,
    kBetween,  // in a tag, between names
    kName,     // the tag's name or an attribute's
    kAfterName,
    kBeforeValue,
    kQuoted,
    kUnquoted,
  };

  // "<" opens a tag before a letter, "/", "!" or "?"; otherwise it is text.
  static bool StartsTag(std::string_view page, std::size_t at) {
    if (at + 1 >= page.size()) return false;
    const char c = page[at + 1];
    return IsAsciiLetter(c) || c == '/' || c == '!' || c == '?';
  }

  bool NameIsShown() const {
    if (name_length_ > sizeof name_) return false;
    const std::string_view name(name_, name_length_);
    return name == "alt" || name == "title" || name == "content";
  }

  State state_ = kText;
  char quote_ = 0;
  bool shown_value_ = false;
  char name_[8] = {};
  std::size_t name_length_ = 0;
};

// A stretch of text between tags up to the next "<" or byte beyond ASCII
// (`end`), and whether a sentence ends in it: what the detector needs of it,
// found 16 bytes at a time.
struct TextStretch {
  std::size_t end;
  bool sentence_ends;  // holds ". ! ?"
};

TextStretch ScanText(const unsigned char* p, std::size_t at, std::size_t size) {
  bool ends = false;
#if defined(__SSE2__)
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmplt_epi8(block, _mm_setzero_si128()), _mm_cmpeq_epi8(block, _mm_set1_epi8('<')))));
    auto enders = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('.')),
                                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('!'))),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8('?')))));
    if (stop != 0) {
      enders &= (stop & -stop) - 1;  // before the stop
      return {at + static_cast<std::size_t>(std::countr_zero(stop)), ends || enders != 0};
    }
    ends = ends || enders != 0;
  }
#endif
  for (; at < size && p[at] < 0x80 && p[at] != '<'; ++at)
    ends = ends || p[at] == '.' || p[at] == '!' || p[at] == '?';
  return {at, ends};
}

// The first byte from `at` on that is `stop` or beyond ASCII, or size.
std::size_t NextHighOr(const unsigned char* p, std::size_t at, std::size_t size, char stop) {
#if defined(__SSE2__)
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmplt_epi8(block, _mm_setzero_si128()), _mm_cmpeq_epi8(block, _mm_set1_epi8(stop)))));
    if (bits != 0) return at + static_cast<std::size_t>(std::countr_zero(bits));
  }
#endif
  for (; at < size && p[at] < 0x80 && p[at] != static_cast<unsigned char>(stop); ++at) {
  }
  return at;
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

// What the UTF-8 reading of a page finds in what a reader sees.
struct Utf8Reading {
  bool valid = true;
  std::size_t russian = 0;  // Russian letters
  std::size_t others = 0;   // any other character beyond ASCII
};

Utf8Reading ReadUtf8(std::string_view page) {
  Utf8Reading found;
  ReaderView view;
  for (std::size_t i = 0; i < page.size();) {
    const unsigned char c = static_cast<unsigned char>(page[i]);
    if (c < 0x80) {
      // Text between tags moves the view on at a "<" alone; a blank between
      // two words is passed without a search.
      if (const char quote = view.HiddenQuote(); quote != 0 && c != quote) {
        // A value no reader sees moves the view on at its quote alone.
        i = NextHighOr(reinterpret_cast<const unsigned char*>(page.data()), i, page.size(), quote);
      } else if (c == '<' || !view.InText()) {
        view.Ascii(page, i);
        ++i;
      } else if (i + 1 < page.size() && static_cast<unsigned char>(page[i + 1]) >= 0x80) {
        ++i;
      } else {
        i = ScanText(reinterpret_cast<const unsigned char*>(page.data()), i, page.size()).end;
      }
      continue;
    }
    // A word's two-byte letters in text, one after another: all seen.
    if (view.InText()) {
      const auto* p = reinterpret_cast<const unsigned char*>(page.data());
      std::size_t at = i;
      for (; at + 1 < page.size() && p[at] >= 0xC2 && p[at] <= 0xDF && (p[at + 1] & 0xC0) == 0x80;
           at += 2) {
        const auto code = static_cast<char32_t>((p[at] & 0x1F) << 6 | (p[at + 1] & 0x3F));
        ++(IsRussianLetter(code) ? found.russian : found.others);
      }
      if (at > i) {
        i = at;
        continue;
      }
    }
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(page, i, code);
    if (length == 0) return {false, 0, 0};
    if (view.Shown()) ++(IsRussianLetter(code) ? found.russian : found.others);
    i += length;
  }
  return found;
}

// The log-likelihood of what a reader sees under each 8-bit reading, as a
// first-order chain of letter classes with runs of non-letters folded.
struct Scores {
  std::array<std::uint64_t, kScoredCount> cost{};
  std::array<std::size_t, kScoredCount> letters{};
  // The cost with the contested bytes, for the choice against the reading
  // resembled.
  std::array<std::uint64_t, kScoredCount> contested{};
  // The chain's cost with capitals read by their case (CasedCostTable).
  std::array<std::uint64_t, kScoredCount> cased{};
  // Letters standing in words of two letters or more that touch no Latin
  // letter: Russian text is made of them, an "è" or "ñ" among Latin words is
  // none.
  std::array<std::size_t, kScoredCount> in_words{};
  // The same text read in the other alphabets' encodings.
  std::array<std::uint64_t, kForeignCount> foreign{};
};

// What stands beside a sign, as its place is judged.
// What an ASCII byte does to a sentence: ends it (. ! ? and a tag), keeps it
// as it was (blanks, quotes, an opening bracket, a hyphen) or goes on in it.
enum class Sentence : std::uint8_t { kEnds, kKeeps, kGoesOn };
constexpr auto kAsciiSentences = [] {
  std::array<Sentence, 128> of{};
  for (int c = 0; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    of[c] = ch == '<' || ch == '.' || ch == '!' || ch == '?' ? Sentence::kEnds
            : IsHtmlBlank(ch) || ch == '"' || ch == '\'' || ch == '(' || ch == '-'
                ? Sentence::kKeeps
                : Sentence::kGoesOn;
  }
  return of;
}();

bool StandsInPlace(Place place, Side left, Side right) {
  const auto parts = [](Side side) { return side == Side::kBlank || side == Side::kEnd; };
  const bool opens = left != Side::kLetter && right == Side::kLetter;
  const bool closes = !parts(left) && right != Side::kLetter;
  switch (place) {
    case Place::kOpening:
      return opens;
    case Place::kClosing:
      return closes;
    case Place::kQuote:
      return opens || (left == Side::kLetter && right != Side::kLetter);
    case Place::kDash:  // between blanks, or between numbers
      return (parts(left) && right == Side::kBlank) ||
             (left == Side::kDigit && right == Side::kDigit);
    case Place::kBlank:
      return !parts(left) && !parts(right);
    case Place::kNumero:
      return left != Side::kLetter && (right == Side::kDigit || parts(right));
    case Place::kBullet:
      return parts(left) && parts(right);
    case Place::kCurrency:
      return left == Side::kDigit || right == Side::kDigit;
    case Place::kNone:
      break;
  }
  return false;
}

// The plain chains of ScoreReadings, every reading's and every other
// alphabet's, go on from the last byte >= 0x80 seen (or a boundary): what
// each adds for a byte after a byte, at a boundary, and for a letter touching
// a Latin one, all read with one lookup. Lanes: each reading's cost, the
// cased cost of the readings read by case, each other alphabet's.
constexpr std::size_t kCasedLanes = [] {
  std::size_t n = 0;
  for (const ScoredReading& r : kScored) n += r.by_case;
  return n;
}();
constexpr std::size_t kPairLanes = kScoredCount + kCasedLanes + kForeignCount;
using PairLanes = std::array<std::uint16_t, kPairLanes>;
// A lane takes under 1,024 a byte: taken into the scores every 64 bytes.
constexpr std::size_t kLanesFlush = 64;
constexpr std::size_t kNoByte = 128;

struct PairCostTables {
  std::array<std::array<PairLanes, 128>, kNoByte + 1> pair;  // [last][byte]
  std::array<PairLanes, kNoByte + 1> boundary;               // [last]
  std::array<PairLanes, kNoByte + 1> latin_boundary;         // [last], a Latin letter
  std::array<PairLanes, 128> touching_latin;                 // [byte], after a Latin letter
  std::array<bool, 128> any_letter;                          // a letter in some reading or alphabet
};

const PairCostTables& PairCostTable() {
  static const auto kTable = [] {
    auto t = std::make_unique<PairCostTables>();
    const HighBytes& high = HighByteTable();
    const ForeignBytes& foreign = ForeignByteTable();
    const CasedCosts& cased = CasedCostTable();
    const auto lane = [](std::uint64_t cost) {
      if (cost >= 1024) std::abort();  // the flush assumes less
      return static_cast<std::uint16_t>(cost);
    };
    for (std::size_t last = 0; last <= kNoByte; ++last) {
      const auto cls_before = [&](std::size_t r) {
        return last == kNoByte ? std::uint8_t{0} : high[r][last].cls;
      };
      const auto foreign_before = [&](std::size_t f) {
        return last == kNoByte ? std::uint8_t{0} : foreign[f][last].cls;
      };
      for (std::size_t b = 0; b <= 128; ++b) {
        // b == 128: a boundary.
        PairLanes lanes{};
        PairLanes latin{};
        std::size_t cased_lane = kScoredCount;
        for (std::size_t r = 0; r < kScoredCount; ++r) {
          const std::uint8_t cls = b < 128 ? high[r][b].cls : 0;
          const std::uint8_t extra = b < 128 ? high[r][b].extra : 0;
          lanes[r] = lane(kPairCost[cls_before(r)][cls] + extra);
          latin[r] = lane(cls_before(r) != 0 ? kOddByteCost : 0);
          if (kScored[r].by_case) {
            lanes[cased_lane] = lane(cased[cls_before(r)][cls] + extra);
            latin[cased_lane] = latin[r];
            ++cased_lane;
          }
        }
        for (std::size_t f = 0; f < kForeignCount; ++f) {
          const AlphabetModel& m = kAlphabets[kForeign[f].alphabet];
          const std::uint8_t cls = b < 128 ? foreign[f][b].cls : 0;
          const std::uint8_t extra = b < 128 ? foreign[f][b].extra : 0;
          lanes[cased_lane + f] = lane(m.cost[foreign_before(f) * m.classes + cls] + extra);
        }
        if (b < 128) {
          t->pair[last][b] = lanes;
        } else {
          t->boundary[last] = lanes;
          t->latin_boundary[last] = latin;
        }
      }
    }
    for (std::size_t b = 0; b < 128; ++b) {
      PairLanes lanes{};
      std::size_t cased_lane = kScoredCount;
      bool any = false;
      for (std::size_t r = 0; r < kScoredCount; ++r) {
        const bool letter = high[r][b].cls != 0;
        any = any || letter;
        lanes[r] = letter ? kOddByteCost : 0;
        if (kScored[r].by_case) lanes[cased_lane++] = lanes[r];
      }
      for (std::size_t f = 0; f < kForeignCount; ++f) any = any || foreign[f][b].cls != 0;
      t->touching_latin[b] = lanes;
      t->any_letter[b] = any;
    }
    return t;
  }();
  return *kTable;
}

// The lanes summed in two vector registers, where SSE2 is there.
class LaneSums {
 public:
#if defined(__SSE2__)
  static_assert(kPairLanes == 12);  // eight lanes, then four
  void Add(const PairLanes& more) {
    const auto* at = reinterpret_cast<const __m128i*>(more.data());
    low_ = _mm_add_epi16(low_, _mm_loadu_si128(at));
    high_ =
        _mm_add_epi16(high_, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(more.data() + 8)));
  }
  PairLanes Take() {
    std::array<std::uint16_t, 16> all{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(all.data()), low_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(all.data() + 8), high_);
    low_ = high_ = _mm_setzero_si128();
    PairLanes lanes;
    std::copy_n(all.begin(), kPairLanes, lanes.begin());
    return lanes;
  }

 private:
  __m128i low_ = _mm_setzero_si128();
  __m128i high_ = _mm_setzero_si128();
#else
  void Add(const PairLanes& more) {
    for (std::size_t k = 0; k < kPairLanes; ++k) lanes_[k] += more[k];
  }
  PairLanes Take() {
    return std::exchange(lanes_, PairLanes{});
  }

 private:
  PairLanes lanes_{};
#endif
};

// The lanes taken into the scores, and emptied.
void TakeLanes(PairLanes& lanes, Scores& s) {
  std::size_t cased_lane = kScoredCount;
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    s.cost[r] += lanes[r];
    if (kScored[r].by_case) s.cased[r] += lanes[cased_lane++];
  }
  for (std::size_t f = 0; f < kForeignCount; ++f) s.foreign[f] += lanes[cased_lane + f];
  lanes.fill(0);
}

Scores ScoreReadings(std::string_view page) {
  const HighBytes& high = HighByteTable();
  const PairCostTables& pairs = PairCostTable();
  Scores s;
  std::array<std::uint8_t, kScoredCount> previous{};
  // The plain chains' costs, added a byte at a time in narrow lanes and
  // taken into s before they could overflow.
  LaneSums lanes;
  std::size_t added = 0;
  const auto add = [&](const PairLanes& more) {
    lanes.Add(more);
    if (++added == kLanesFlush) {
      PairLanes taken = lanes.Take();
      TakeLanes(taken, s);
      added = 0;
    }
  };
  // The last byte >= 0x80 seen since a boundary, which the chains go on
  // from (kNoByte: a boundary, or none yet).
  std::size_t last = kNoByte;
  // Each reading's run of letters, and whether a Latin letter stood before it.
  std::array<std::uint32_t, kScoredCount> run{};
  std::array<bool, kScoredCount> run_after_latin{};
  // A sign set against the other reading's letter is judged by its place once
  // the byte after it is read ("‘тандартную" is Mac's "Стандартную", "Злюбовь
  // изгИ" Mac's "«любовь изг»").
  struct Pending {
    Place place = Place::kNone;
    Side left = Side::kBlank;
    std::uint8_t in_place = 0;
    std::uint8_t quotes = 0;
  };
  std::array<Pending, kScoredCount> pending{};
  bool any_pending = false;
  // What the last byte seen was: an ASCII byte's side, or a byte >= 0x80
  // whose side differs by reading.
  Side ascii_side = Side::kEnd;
  bool last_high = false;
  std::array<Side, kScoredCount> high_side{};
  // Whether each reading's last word before the blanks ended a sentence's
  // middle (a small letter or a comma): a capital starting a word there is
  // rare in Russian text.
  bool ascii_start = true;
  bool unseen = false;  // the last ASCII byte was not seen
  std::array<bool, kScoredCount> letter_since_start{};
  // Each reading's quotation marks in their places, opened less closed: a
  // capital read as an opening mark is closed by none.
  std::array<std::array<int, kQuotePairs>, kScoredCount> open_quotes{};
  const auto settle = [&](std::size_t r, Side right) {
    Pending& p = pending[r];
    if (p.place == Place::kNone) return;
    const bool in_place = StandsInPlace(p.place, p.left, right);
    // A dash opening a text may be a line of dialogue, or the word "С"
    // opening a sentence: alone it tells neither.
    const bool opens_text = p.place == Place::kDash && p.left == Side::kEnd;
    s.contested[r] += !in_place ? kSignOutOfPlace : opens_text ? kDashOpeningText : p.in_place;
    if (in_place && p.quotes != 0) {
      const bool opens =
          p.place == Place::kOpening || (p.place == Place::kQuote && p.left != Side::kLetter);
      open_quotes[r][p.quotes - 1] += opens ? 1 : -1;
    }
    p.place = Place::kNone;
  };
  const auto end_run = [&](std::size_t r, bool latin_after) {
    if (run[r] >= 2 && !run_after_latin[r] && !latin_after) s.in_words[r] += run[r];
    run[r] = 0;
  };
  bool in_word = false;  // some reading's previous class is a letter
  // A Russian word hardly touches a Latin letter: "you’re" in Windows-1252 is
  // no Mac Cyrillic "youТre".
  bool after_latin = false;
  ReaderView view;
  const auto* bytes = reinterpret_cast<const unsigned char*>(page.data());
  const std::size_t size = page.size();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    if (c < 0x80 && !any_pending && !in_word) {
      // Between words nothing is scored: only where the reader is, the
      // sentence and the last byte's side move on, and the sentence's start
      // is read only at the next letter. Most of a page is this.
      bool ended = false;
      Side side = ascii_side;
      const auto moves = [&](Sentence sentence) {
        if (sentence == Sentence::kEnds) {
          ended = true;
          ascii_start = true;
        } else if (sentence == Sentence::kGoesOn) {
          ascii_start = false;
        }
      };
      std::size_t j = i;
      while (j < size && bytes[j] < 0x80) {
        const unsigned char b = bytes[j];
        if (b != '<' && view.InText()) {
          const TextStretch text = ScanText(bytes, j, size);
          if (text.sentence_ends) ended = true;
          // The sentence stands as the last byte that moves it left it.
          for (std::size_t k = text.end; k > j;) {
            const Sentence sentence = kAsciiSentences[bytes[--k]];
            if (sentence != Sentence::kKeeps) {
              moves(sentence);
              break;
            }
          }
          unseen = false;
          side = kAsciiSides[bytes[text.end - 1]];
          j = text.end;
        } else if (const char quote = view.HiddenQuote()) {
          // The bytes beyond ASCII up to the quote are not seen either.
          const void* found = std::memchr(bytes + j, quote, size - j);
          const std::size_t close =
              found != nullptr
                  ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes)
                  : size;
          moves(unseen ? Sentence::kKeeps : Sentence::kEnds);
          unseen = true;
          side = Side::kEnd;
          if (close < size) view.Ascii(page, close);
          j = close + 1;
        } else {
          const bool seen = view.Ascii(page, j);
          moves(seen ? kAsciiSentences[b] : unseen ? Sentence::kKeeps : Sentence::kEnds);
          unseen = !seen;
          side = seen ? kAsciiSides[b] : Side::kEnd;
          ++j;
        }
      }
      if (ended) letter_since_start.fill(false);
      ascii_side = side;
      last_high = false;
      after_latin = side == Side::kLetter;
      i = std::min(j, size) - 1;
      continue;
    }
    if (c < 0x80) {
      const bool seen = view.Ascii(page, i);
      const Side side = seen ? kAsciiSides[c] : Side::kEnd;
      if (any_pending) {
        for (std::size_t r = 0; r < kScoredCount; ++r)
          if (kScored[r].by_case) settle(r, side);
        any_pending = false;
      }
      ascii_side = side;
      last_high = false;
      // What is not seen parts sentences once, where it starts.
      const Sentence sentence = seen     ? kAsciiSentences[c]
                                : unseen ? Sentence::kKeeps
                                         : Sentence::kEnds;
      unseen = !seen;
      if (sentence == Sentence::kEnds) {
        letter_since_start.fill(false);
        ascii_start = true;
      } else if (sentence == Sentence::kGoesOn) {
        ascii_start = false;
      }
      const bool latin = side == Side::kLetter;
      after_latin = latin;
      if (!seen || !in_word) continue;
      add(pairs.boundary[last]);
      if (latin) add(pairs.latin_boundary[last]);
      last = kNoByte;
      for (std::size_t r = 0; r < kScoredCount; ++r) {
        previous[r] = 0;
        end_run(r, latin);
      }
      in_word = false;
      continue;
    }
    if (!view.Shown()) continue;
    const bool touches_latin = std::exchange(after_latin, false);
    add(pairs.pair[last][c - 0x80]);
    if (touches_latin) add(pairs.touching_latin[c - 0x80]);
    last = c - 0x80;
    in_word = pairs.any_letter[c - 0x80];
    bool pends = false;
    // Unrolled, so that which rules each reading takes is known as it is built.
#pragma GCC unroll 8
    for (std::size_t r = 0; r < kScoredCount; ++r) {
      const HighByte& h = high[r][c - 0x80];
      // Signs and odd bytes set against letters are Mac Cyrillic's and
      // Windows-1251's alone: no other pair reads letters at each other's signs.
      if (kScored[r].by_case) {
        const Side side = h.side;
        if (any_pending) settle(r, side);
        if (h.place != Place::kNone) {
          const Side left = previous[r] != 0 ? Side::kLetter
                            : last_high      ? high_side[r]
                                             : ascii_side;
          pending[r] = {h.place, left, h.in_place, h.quotes};
          pends = true;
        }
        high_side[r] = side;
        s.contested[r] += h.odd_contested;
      }
      if (kScored[r].by_case && h.cls != 0) {
        if (previous[r] == 0 && ascii_start && !letter_since_start[r] && h.cls >= kFirstSmallLetter)
          s.contested[r] += kSmallStartingSentence;
        letter_since_start[r] = true;
      }
      s.letters[r] += h.cls != 0;
      previous[r] = h.cls;
      if (h.cls == 0) {
        end_run(r, false);
      } else if (run[r]++ == 0) {
        run_after_latin[r] = touches_latin;
      }
    }
    any_pending = pends;
    last_high = true;
  }
  add(pairs.boundary[last]);
  PairLanes taken = lanes.Take();
  TakeLanes(taken, s);
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    if (any_pending) settle(r, Side::kEnd);
    for (const int open : open_quotes[r])
      s.contested[r] += kUnmatchedQuote * static_cast<std::uint64_t>(std::abs(open));
    end_run(r, false);
  }
  return s;
}

// The commonest characters of Chinese, Japanese and Korean text in each
// double-byte encoding, sorted by their two bytes, with their cost.
struct CjkCharacter {
  std::uint16_t code;
  std::uint8_t cost;
};
struct CjkModel {
  std::span<const CjkCharacter> characters;
  // Shift_JIS: single bytes 0xA1-0xDF are characters of their own.
  bool single_kana;
};
#include "textlib/cjk_characters.inc"

// How much likelier the bytes must read as Chinese, Japanese or Korean
// characters than as the Cyrillic reading answered to make the page unknown:
// Russian text that pairs up reads at most 19 bits likelier as Cyrillic than
// as those characters' commonest, such text 40 bits and more likelier as
// them.
constexpr std::uint64_t kCjkReadingMargin = 28 * kCostScale;
// The letters up to which a text is short for that.
constexpr std::size_t kCjkShortText = 64;

// What the bytes beyond ASCII cost read as the characters of the double-byte
// encoding that reads them likeliest; UINT64_MAX where none pairs them all.
std::uint64_t CjkReadingCost(std::string_view page) {
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  const std::size_t n = page.size();
  std::uint64_t best = UINT64_MAX;
  for (const CjkModel& model : kCjkModels) {
    std::uint64_t cost = 0;
    bool pairs = true;
    for (std::size_t i = 0; i < n && pairs;) {
      if (p[i] < 0x80) {
        ++i;
      } else if (model.single_kana && p[i] >= 0xA1 && p[i] <= 0xDF) {
        cost += kCjkUnseenCost;
        ++i;
      } else if (i + 1 < n) {
        const auto code = static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]);
        const auto found =
            std::lower_bound(model.characters.begin(), model.characters.end(), code,
                             [](const CjkCharacter& c, std::uint16_t key) { return c.code < key; });
        cost +=
            found != model.characters.end() && found->code == code ? found->cost : kCjkUnseenCost;
        i += 2;
      } else {
        pairs = false;
      }
    }
    if (pairs) best = std::min(best, cost);
  }
  return best;
}

// Whether the bytes beyond ASCII all pair up as the double-byte characters of
// Chinese, Japanese or Korean (GBK, Big5 and the EUC encodings share one
// shape of pairs, Shift_JIS has its own), with a few pairs at least.
bool PairsAsCjk(std::string_view page) {
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  const std::size_t n = page.size();
  const auto gbk_lead = [](unsigned c) { return c >= 0x81 && c <= 0xFE; };
  const auto gbk_trail = [](unsigned c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; };
  const auto sjis_lead = [](unsigned c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  };
  const auto sjis_trail = [](unsigned c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; };
  const auto sjis_single = [](unsigned c) { return c >= 0xA1 && c <= 0xDF; };
  constexpr std::size_t kPairs = 4;
  bool gbk = true, sjis = true;
  std::size_t gbk_pairs = 0, sjis_pairs = 0;
  for (std::size_t i = 0; i < n && gbk;) {
    if (p[i] < 0x80) {
      ++i;
    } else if (gbk_lead(p[i]) && i + 1 < n && gbk_trail(p[i + 1])) {
      ++gbk_pairs;
      i += 2;
    } else if (gbk_lead(p[i]) && i + 3 < n && IsAsciiDigit(static_cast<char>(p[i + 1])) &&
               gbk_lead(p[i + 2]) && IsAsciiDigit(static_cast<char>(p[i + 3]))) {
      i += 4;  // gb18030's four-byte form
    } else {
      gbk = false;
    }
  }
  for (std::size_t i = 0; i < n && sjis;) {
    if (p[i] < 0x80 || sjis_single(p[i])) {
      ++i;
    } else if (sjis_lead(p[i]) && i + 1 < n && sjis_trail(p[i + 1])) {
      ++sjis_pairs;
      i += 2;
    } else {
      sjis = false;
    }
  }
  return (gbk && gbk_pairs >= kPairs) || (sjis && sjis_pairs >= kPairs);
}

// valid_utf8: the page is well-formed UTF-8 too, so no double-byte
// encoding's text.
Detection DecideEightBit(const Scores& s, std::string_view page, bool valid_utf8) {
  // Set against each other, the two readings of a pair each pay for their
  // signs that stand for the other's letters, by where they stand: the
  // letters that differ must show. (Some Windows-1251 capitals and я are signs
  // in Mac Cyrillic, some Mac capitals signs in Windows-1251.) Capitals are
  // read by their case. The reading that resembles the other pays for its
  // signs against every reading, so that it never wins by its signs alone;
  // the resembled one's capitals are read by case there too (a KOI8-R text
  // is capitals in no Russian order in Windows-1251).
  const auto paired = [&](std::size_t r) {
    return (kScored[r].by_case ? s.cased[r] : s.cost[r]) + s.contested[r];
  };
  std::array<std::uint64_t, kScoredCount> cost{};
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    cost[r] = kScored[r].resembles != kScored[r].reading ? paired(r)
              : kScored[r].by_case                       ? s.cased[r]
                                                         : s.cost[r];
  }
  std::size_t best = 0;
  for (std::size_t r = 1; r < kScoredCount; ++r)
    if (cost[r] < cost[best]) best = r;
  // Within the pair, the resembling reading only when clearly likelier: the
  // resembled one is the commoner, and short texts mostly read the same in
  // both.
  const std::size_t resembled = IndexOfScored(kScored[best].resembles);
  const std::size_t resembling = PartnerOf(resembled);
  const std::size_t chosen =
      paired(resembling) + kPairMargin <= paired(resembled) ? resembling : resembled;
  // Readings of the pair that read some letters otherwise and are about as
  // likely make the page unknown: "Я рада" and "я рада", "С ним" and "— ним".
  const bool unsure = chosen == resembled && paired(resembling) != paired(resembled) &&
                      paired(resembled) + kPairUnsure > paired(resembling);
  // The runner-up among the readings that read Russian letters otherwise.
  std::uint64_t runner_up = UINT64_MAX;
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    if (r != resembled && r != resembling) runner_up = std::min(runner_up, cost[r]);
  }
  Detection d{Reading::kUnknown, s.letters[chosen]};
  // The reading answered must beat the others itself: ticks "✔" in UTF-8 are
  // Mac capitals glued after a letter, likelier than Windows-1251's odd signs
  // but not than the other readings.
  const std::uint64_t answered = std::max(cost[best], cost[chosen]);
  if (unsure || d.letters < kTrustedLetters || runner_up < answered + kAnswerMargin) return d;
  // A page of another alphabet is never read as Russian: its Latin words
  // hold the letters the Cyrillic reading found, or its own alphabet's
  // reading is as likely.
  if (2 * s.in_words[chosen] < d.letters) return d;
  for (std::size_t f = 0; f < kForeignCount; ++f) {
    if (s.foreign[f] + kForeignMargin < cost[best]) return d;
  }
  // Chinese, Japanese and Korean read as Cyrillic make letters in no Russian
  // order; a Russian text of even words may pair up too, but reads well. In a
  // short text, whose letters tell too little by their order alone, the pairs
  // must not read far likelier as their common characters either.
  if (!valid_utf8 && (cost[chosen] > kCjkCostPerLetter * d.letters || d.letters <= kCjkShortText) &&
      PairsAsCjk(page)) {
    if (cost[chosen] > kCjkCostPerLetter * d.letters) return d;
    const std::uint64_t cjk = CjkReadingCost(page);
    if (cjk != UINT64_MAX && cjk + kCjkReadingMargin < cost[chosen]) return d;
  }
  d.reading = kScored[chosen].reading;
  const std::size_t other = chosen == resembled ? resembling : resembled;
  if (other != chosen && paired(other) < paired(chosen) + kAnswerMargin) {
    d.alike = kScored[other].reading;
  }
  return d;
}

// Bytes beyond ASCII of a long page's opening that answer for the page when
// they answer beyond doubt.
constexpr std::size_t kSampleHighBytes = 1024;
// Beyond doubt: the answer read from so many letters at least, every reading
// of another pair, every other alphabet's reading and the Latin words all
// far behind, and the other reading of the pair either far behind too or
// reading every byte seen alike (KOI8-U and KOI8-R on Russian text).
constexpr std::size_t kSampleLetters = 512;
constexpr std::uint64_t kSampleMarginPerLetter = 2 * kCostScale;
constexpr std::uint64_t kSamplePairMarginPerLetter = 2;  // a quarter of a bit

bool BeyondDoubt(const Scores& s, const Detection& d) {
  if (d.reading == Reading::kUnknown) return false;
  const std::size_t chosen = IndexOfScored(d.reading);
  const std::size_t partner = PartnerOf(chosen);
  const std::size_t letters = s.letters[chosen];
  if (letters < kSampleLetters || 4 * s.in_words[chosen] < 3 * letters) return false;
  const auto strict = [&](std::size_t r) { return s.cost[r] + s.contested[r]; };
  const auto cost = [&](std::size_t r) {
    return kScored[r].resembles == kScored[r].reading ? s.cost[r] : strict(r);
  };
  const std::uint64_t margin = kSampleMarginPerLetter * letters;
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    if (r != chosen && r != partner && cost(r) < cost(chosen) + margin) return false;
  }
  for (std::size_t f = 0; f < kForeignCount; ++f) {
    if (s.foreign[f] < cost(chosen) + margin) return false;
  }
  // Within the pair as the answer weighs it.
  const auto paired = [&](std::size_t r) {
    return (kScored[r].by_case ? s.cased[r] : s.cost[r]) + s.contested[r];
  };
  if (partner == chosen || paired(partner) == paired(chosen)) return true;
  const std::uint64_t gap = paired(partner) > paired(chosen) ? paired(partner) - paired(chosen)
                                                             : paired(chosen) - paired(partner);
  return gap >= kSamplePairMarginPerLetter * letters;
}

// A page of another alphabet shows it in its opening as surely: that
// alphabet's reading ahead of every Cyrillic one by as wide a margin.
bool OtherAlphabetBeyondDoubt(const Scores& s) {
  std::uint64_t cyrillic = UINT64_MAX;
  for (std::size_t r = 0; r < kScoredCount; ++r) {
    cyrillic = std::min(cyrillic, s.cost[r]);
    if (kScored[r].by_case) cyrillic = std::min(cyrillic, s.cased[r]);
  }
  const std::uint64_t margin = kSampleMarginPerLetter * kSampleLetters;
  for (std::size_t f = 0; f < kForeignCount; ++f) {
    if (s.foreign[f] + margin < cyrillic) return true;
  }
  return false;
}

// The opening of a page up to kSampleHighBytes bytes beyond ASCII.
std::size_t SampleEnd(std::string_view page) {
  std::size_t high = 0;
  std::size_t end = 0;
#if defined(__SSE2__)
  // Counted 16 bytes at a time while a block cannot reach the count.
  for (; end + 16 <= page.size() && high + 16 < kSampleHighBytes; end += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page.data() + end));
    high +=
        static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(block))));
  }
#endif
  while (end < page.size() && high < kSampleHighBytes) {
    high += static_cast<unsigned char>(page[end]) >> 7;
    ++end;
  }
  return end;
}

// A long page is answered from its opening when that answers beyond doubt.
Detection DetectEightBit(std::string_view page, bool valid_utf8) {
  if (const std::size_t end = SampleEnd(page); end < page.size()) {
    const std::string_view opening = page.substr(0, end);
    const Scores s = ScoreReadings(opening);
    const Detection d = DecideEightBit(s, opening, valid_utf8);
    if (BeyondDoubt(s, d) || (d.reading == Reading::kUnknown && OtherAlphabetBeyondDoubt(s)))
      return d;
  }
  return DecideEightBit(ScoreReadings(page), page, valid_utf8);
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
    {Reading::kCp866, "ibm866", Charset::kIbm866},
    {Reading::kIso88595, "iso-8859-5", Charset::kIso88595},
    {Reading::kMacCyrillic, "x-mac-cyrillic", Charset::kMacCyrillic},
    {Reading::kKoi8u, "koi8-u", Charset::kKoi8u},
};

constexpr const ReadingInfo& Describe(Reading reading) {
  return kReadingInfo[static_cast<std::size_t>(reading)];
}
static_assert([] {
  for (std::size_t i = 0; i < std::size(kReadingInfo); ++i)
    if (static_cast<std::size_t>(kReadingInfo[i].reading) != i) return false;
  return true;
}());

// The most bytes of the page any 8-bit reading reads as Russian letters,
// seen or not: no reading answers more letters.
std::size_t MostLetters(std::string_view page) {
  static const auto kLetterIn = [] {
    std::array<std::uint8_t, 128> in{};
    const HighBytes& high = HighByteTable();
    for (std::size_t r = 0; r < kScoredCount; ++r) {
      for (std::size_t b = 0; b < 128; ++b) in[b] |= (high[r][b].cls != 0 ? 1u : 0u) << r;
    }
    return in;
  }();
  static_assert(kScoredCount <= 8);
  std::array<std::size_t, kScoredCount> letters{};
  for (const char byte : page) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) continue;
    const std::uint8_t in = kLetterIn[c - 0x80];
    for (std::size_t r = 0; r < kScoredCount; ++r) letters[r] += (in >> r) & 1u;
  }
  return *std::max_element(letters.begin(), letters.end());
}

}  // namespace

Detection DetectEncoding(std::string_view page) {
  if (!HasHighByte(page)) return {Reading::kAscii, 0};
  const Utf8Reading utf8 = ReadUtf8(page);
  if (!utf8.valid) return DetectEightBit(page, false);
  // Well-formed UTF-8 is UTF-8, whatever its language. Only where it reads as
  // no Russian letter and an 8-bit reading makes two Russian letters of each of
  // its characters (KOI8-R "её" is U+0163 in UTF-8) is the page 8-bit: never
  // where its bytes hold fewer letters in every reading.
  if (utf8.russian == 0 && MostLetters(page) >= 2 * utf8.others) {
    Detection eight = DetectEightBit(page, true);
    if (eight.reading != Reading::kUnknown && eight.letters >= 2 * utf8.others) {
      eight.valid_utf8 = true;
      return eight;
    }
  }
  return {Reading::kUtf8, utf8.russian + utf8.others, true};
}

Detection DetectOpening(std::string_view page) {
  // Counted a block at a time, so that the count vectorises.
  constexpr std::size_t kBlock = 4096;
  std::size_t high = 0;
  std::size_t end = 0;
  while (end < page.size() && high < kOpeningHighBytes) {
    const std::size_t stop = std::min(page.size(), end + kBlock);
    for (std::size_t i = end; i < stop; ++i) high += static_cast<unsigned char>(page[i]) >> 7;
    end = stop;
  }
  if (end == page.size()) return DetectEncoding(page);
  // Cut before a character's first byte, so that UTF-8 stays well-formed.
  for (int back = 0; back < 3 && (static_cast<unsigned char>(page[end]) & 0xC0) == 0x80; ++back)
    --end;
  return DetectEncoding(page.substr(0, end));
}

std::string_view ReadingName(Reading reading) {
  return Describe(reading).name;
}

std::optional<Charset> CharsetOf(Reading reading) {
  return Describe(reading).charset;
}

bool DeclarationLooksWrong(Charset declared, const Detection& found) {
  if (found.letters < kFlaggableLetters) return false;
  if (declared == Charset::kUtf8 && found.valid_utf8) return false;
  if (CharsetOf(found.alike) == declared) return false;
  switch (found.reading) {
    case Reading::kAscii:
    case Reading::kUnknown:
      return false;
    default:
      return CharsetOf(found.reading) != declared;
  }
}

}  // namespace textlib
