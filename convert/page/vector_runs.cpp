#include "convert/page/vector_runs.h"

#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVOLIN_VECTOR_RUNS 1
// GCC 12's intrinsics leave the unused lanes of a permute "undefined", which
// its own warning then takes for a read of an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace convert::vector_runs {

#if defined(TARVOLIN_VECTOR_RUNS)

#define VECTOR_TARGET                                                            \
  __attribute__((                                                                \
      target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,pclmul," \
             "popcnt")))

namespace {

using Mask = std::uint64_t;

// The lowest count bits set, count up to 64.
Mask Lowest(std::size_t count) {
  return count >= 64 ? ~Mask{0} : (Mask{1} << count) - 1;
}

VECTOR_TARGET __m512i Load64(const std::uint8_t* table) {
  return _mm512_loadu_si512(table);
}

// Stores the first count bytes of v at out.
VECTOR_TARGET void StoreFirst(char* out, __m512i v, std::size_t count) {
  _mm512_mask_storeu_epi8(out, Lowest(count), v);
}

// Up to 64 bytes of input, those past its end read as zeros.
struct Block {
  std::size_t len;
  Mask live;  // the bytes read
  __m512i v;
  Mask high;  // the bytes of 0x80 and up
};

VECTOR_TARGET Block LoadBlock(const char* src, std::size_t left) {
  Block b;
  b.len = left < 64 ? left : 64;
  b.live = Lowest(b.len);
  b.v = _mm512_maskz_loadu_epi8(b.live, src);
  b.high = _mm512_movepi8_mask(b.v) & b.live;
  return b;
}

// Stores the bytes of v that keep marks, side by side, at out; how many.
VECTOR_TARGET std::size_t StoreKept(char* out, Mask keep, __m512i v) {
  const auto count = static_cast<std::size_t>(_mm_popcnt_u64(keep));
  StoreFirst(out, _mm512_maskz_compress_epi8(keep, v), count);
  return count;
}

}  // namespace

bool Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("pclmul");
  }();
  return available;
}

VECTOR_TARGET std::size_t MapHigh(const HighImages& images, const char* src, std::size_t n,
                                  char*& dst) {
  const __m512i low_half = Load64(images.data());
  const __m512i high_half = Load64(images.data() + 64);
  const __m512i zero = _mm512_setzero_si512();
  std::size_t i = 0;
  char* out = dst;
  while (i < n) {
    const auto [len, live, v, high] = LoadBlock(src + i, n - i);
    // Bit 6 of a high byte picks the half, its low six bits the entry.
    const __m512i images_of = _mm512_permutex2var_epi8(low_half, v, high_half);
    const Mask lacking = _mm512_mask_cmpeq_epi8_mask(high, images_of, zero);
    const std::size_t took = lacking != 0 ? static_cast<std::size_t>(_tzcnt_u64(lacking)) : len;
    StoreFirst(out, _mm512_mask_blend_epi8(high, v, images_of), took);
    out += took;
    i += took;
    if (took < len) break;
  }
  dst = out;
  return i;
}

VECTOR_TARGET std::size_t AppendLacking(const HighImages& images, const char* src, std::size_t n,
                                        std::size_t base, std::vector<std::size_t>& places) {
  const __m512i low_half = Load64(images.data());
  const __m512i high_half = Load64(images.data() + 64);
  const __m512i zero = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m512i v = _mm512_loadu_si512(src + i);
    const Mask high = _mm512_movepi8_mask(v);
    if (high == 0) continue;
    const __m512i images_of = _mm512_permutex2var_epi8(low_half, v, high_half);
    for (Mask lacking = _mm512_mask_cmpeq_epi8_mask(high, images_of, zero); lacking != 0;
         lacking &= lacking - 1) {
      places.push_back(base + i + static_cast<std::size_t>(_tzcnt_u64(lacking)));
    }
  }
  return i;
}

VECTOR_TARGET std::size_t AppendLackingUtf8(const CyrillicImages& images, const char* src,
                                            std::size_t n, std::size_t base,
                                            std::vector<std::size_t>& places,
                                            bool (*lacks)(const void* context, std::size_t at),
                                            const void* context) {
  const __m512i c2_row = Load64(images.c2.data());
  const __m512i d0_row = Load64(images.d0_d1.data());
  const __m512i d1_row = Load64(images.d0_d1.data() + 64);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low_six = _mm512_set1_epi8(0x3F);
  std::size_t i = 0;
  // The byte after each block is read with it: a lead's trail.
  for (; n - i > 64; i += 64) {
    const __m512i v = _mm512_loadu_si512(src + i);
    if (_mm512_movepi8_mask(v) == 0) continue;
    const __m512i trail = _mm512_and_si512(_mm512_loadu_si512(src + i + 1), low_six);
    const Mask c2 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC2)));
    const Mask d0_d1 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(~1)),
                                              _mm512_set1_epi8(static_cast<char>(0xD0)));
    // Bytes from C3 up lead other rows (or nothing valid: the conversion fails there).
    const Mask other =
        _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC3))) & ~d0_d1;
    const Mask d1 = _mm512_test_epi8_mask(v, _mm512_set1_epi8(1));
    // D1's row is the second table.
    const __m512i d_images = _mm512_permutex2var_epi8(
        d0_row, _mm512_mask_blend_epi8(d1, trail, _mm512_or_si512(trail, _mm512_set1_epi8(0x40))),
        d1_row);
    const __m512i c2_images = _mm512_permutexvar_epi8(trail, c2_row);
    const Mask lacking = (c2 & _mm512_cmpeq_epi8_mask(c2_images, zero)) |
                         (d0_d1 & _mm512_cmpeq_epi8_mask(d_images, zero));
    for (Mask asked = lacking | other; asked != 0; asked &= asked - 1) {
      const std::size_t at = base + i + static_cast<std::size_t>(_tzcnt_u64(asked));
      if ((lacking & asked & (Mask{0} - asked)) != 0 || lacks(context, at)) places.push_back(at);
    }
  }
  return i;
}

VECTOR_TARGET std::size_t ExpandToUtf8(const TwoByteForms& forms, const char* src, std::size_t n,
                                       char*& dst) {
  const __m512i lead_low = Load64(forms.lead.data());
  const __m512i lead_high = Load64(forms.lead.data() + 64);
  const __m512i trail_low = Load64(forms.trail.data());
  const __m512i trail_high = Load64(forms.trail.data() + 64);
  // Every first byte of a pair of output bytes is kept, the second only for
  // a high byte.
  constexpr Mask kFirsts = 0x5555555555555555u;
  constexpr Mask kSeconds = 0xAAAAAAAAAAAAAAAAu;
  std::size_t i = 0;
  char* out = dst;
  // 32 bytes in, up to 64 out.
  while (i < n) {
    const std::size_t len = n - i < 32 ? n - i : 32;
    const auto live = static_cast<__mmask32>(Lowest(len));
    const __m256i v = _mm256_maskz_loadu_epi8(live, src + i);
    const __m512i wide = _mm512_castsi256_si512(v);
    const __mmask32 high = _mm256_movepi8_mask(v) & live;
    const __m256i lead =
        _mm512_castsi512_si256(_mm512_permutex2var_epi8(lead_low, wide, lead_high));
    const __m256i trail =
        _mm512_castsi512_si256(_mm512_permutex2var_epi8(trail_low, wide, trail_high));
    const __mmask32 longer = _mm256_mask_cmpeq_epi8_mask(high, trail, _mm256_setzero_si256());
    const std::size_t took = longer != 0 ? static_cast<std::size_t>(_tzcnt_u32(longer)) : len;
    // Each input byte in a 16-bit lane: its first output byte low, the
    // trail high.
    const __m512i firsts = _mm512_cvtepu8_epi16(_mm256_mask_blend_epi8(high, v, lead));
    const __m512i seconds = _mm512_slli_epi16(_mm512_cvtepu8_epi16(trail), 8);
    const Mask keep = (kFirsts | _pdep_u64(high, kSeconds)) & Lowest(2 * took);
    out += StoreKept(out, keep, _mm512_or_si512(firsts, seconds));
    i += took;
    if (took < len) break;
  }
  dst = out;
  return i;
}

VECTOR_TARGET std::size_t NarrowFromUtf8(const CyrillicImages& images, const char* src,
                                         std::size_t n, char*& dst) {
  const __m512i c2 = Load64(images.c2.data());
  const __m512i d0 = Load64(images.d0_d1.data());
  const __m512i d1 = Load64(images.d0_d1.data() + 64);
  const __m512i zero = _mm512_setzero_si512();
  // Each byte's index moved one up: the byte before it.
  const __m512i one_back = _mm512_set_epi8(
      62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
      39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
      16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);
  std::size_t i = 0;
  char* out = dst;
  while (i < n) {
    const auto [len, live, v, high] = LoadBlock(src + i, n - i);
    const Mask continuation =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xC0))),
                               _mm512_set1_epi8(static_cast<char>(0x80))) &
        live;
    const Mask lead_c2 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC2)));
    const Mask lead_d =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xFE))),
                               _mm512_set1_epi8(static_cast<char>(0xD0)));
    const Mask lead = lead_c2 | lead_d;
    // A lead must have its continuation next, a continuation its lead before.
    Mask bad = (high & ~(lead | continuation)) | (continuation & ~(lead << 1)) |
               (lead & ~(continuation >> 1));
    std::size_t whole = len;
    // A pair across the block's end is taken with the next block.
    if (len == 64 && n - i > 64 && (lead >> 63) != 0) {
      whole = 63;
      bad &= Lowest(63);
    }
    const __m512i before = _mm512_permutexvar_epi8(one_back, v);
    // The continuation's six bits, and bit 6 set after D1.
    const __m512i index =
        _mm512_or_si512(_mm512_and_si512(v, _mm512_set1_epi8(0x3F)),
                        _mm512_slli_epi16(_mm512_and_si512(before, _mm512_set1_epi8(0x01)), 6));
    const __m512i images_of = _mm512_mask_blend_epi8(
        lead_c2 << 1, _mm512_permutex2var_epi8(d0, index, d1), _mm512_permutexvar_epi8(index, c2));
    const Mask paired = continuation & (lead << 1);
    bad |= _mm512_mask_cmpeq_epi8_mask(paired, images_of, zero);
    std::size_t took = whole;
    if (bad != 0) {
      took = static_cast<std::size_t>(_tzcnt_u64(bad));
      // Never a lead without its continuation.
      if (took > 0 && ((lead >> (took - 1)) & 1) != 0) --took;
    }
    out += StoreKept(out, ~lead & Lowest(took), _mm512_mask_blend_epi8(paired, v, images_of));
    i += took;
    if (took < whole) break;
  }
  dst = out;
  return i;
}

VECTOR_TARGET std::size_t LoadRulesBlocks(const char* p, std::size_t n, unsigned& carry) {
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  std::size_t i = 0;
  Mask carried = carry;
  for (; n - i >= 64; i += 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const Mask crs = _mm512_cmpeq_epi8_mask(v, cr);
    if (_mm512_test_epi8_mask(v, v) != ~Mask{0} ||
        _mm512_cmpeq_epi8_mask(v, lf) != ((crs << 1) | carried)) {
      return n + 1;
    }
    carried = crs >> 63;
  }
  carry = static_cast<unsigned>(carried);
  return i;
}

VECTOR_TARGET std::size_t CopyToLineBreak(const char* src, std::size_t n, char* dst) {
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  std::size_t i = 0;
  while (true) {
    const Block b = LoadBlock(src + i, n - i);
    // The whole block is stored: what follows the break is written over.
    _mm512_storeu_si512(dst + i, b.v);
    const Mask breaks =
        (_mm512_cmpeq_epi8_mask(b.v, cr) | _mm512_cmpeq_epi8_mask(b.v, lf)) & b.live;
    if (breaks != 0) return i + static_cast<std::size_t>(_tzcnt_u64(breaks));
    i += b.len;
    if (b.len < 64) return i;
  }
}

namespace {

// The ASCII letters of v, in either case.
VECTOR_TARGET Mask AsciiLetters(__m512i v) {
  const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(folded, _mm512_set1_epi8('a')),
                                _mm512_set1_epi8(25));
}

// Two runs of masks side by side, the first in the low half.
using Wide = unsigned __int128;

constexpr std::size_t WidthOf(Mask) {
  return 64;
}
constexpr std::size_t WidthOf(Wide) {
  return 128;
}

template <class Bits>
Bits LowestBits(std::size_t count) {
  return count >= WidthOf(Bits{}) ? ~Bits{0} : (Bits{1} << count) - 1;
}

// The place of the lowest bit set; the width when none is.
VECTOR_TARGET std::size_t LowestSet(Mask bits) {
  return static_cast<std::size_t>(_tzcnt_u64(bits));
}
VECTOR_TARGET std::size_t LowestSet(Wide bits) {
  const auto low = static_cast<Mask>(bits);
  return low != 0 ? LowestSet(low) : 64 + LowestSet(static_cast<Mask>(bits >> 64));
}

// The place of the highest bit set, of bits not 0.
std::size_t HighestSet(Mask bits) {
  return 63 - static_cast<std::size_t>(std::countl_zero(bits));
}
std::size_t HighestSet(Wide bits) {
  const auto high = static_cast<Mask>(bits >> 64);
  return high != 0 ? 64 + HighestSet(high) : HighestSet(static_cast<Mask>(bits));
}

// Each bit set where an odd number of bits stand at or below it: from each
// opening quote up to its closing one, the opening one included.
VECTOR_TARGET Mask WithinPairs(Mask quotes) {
  // A carry-less product with all ones sums (XORs) every bit with those below.
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(quotes)), _mm_set1_epi8(-1), 0);
  return static_cast<Mask>(_mm_cvtsi128_si64(product));
}
VECTOR_TARGET Wide WithinPairs(Wide quotes) {
  const Mask low = WithinPairs(static_cast<Mask>(quotes));
  // An odd count in the low half flips the high one.
  const Mask high = WithinPairs(static_cast<Mask>(quotes >> 64)) ^ (Mask{0} - (low >> 63));
  return (Wide{high} << 64) | low;
}

// From each bit of starts (none of them in stops) up to the first bit of
// stops after it, both included; to the top when no stop follows.
template <class Bits>
Bits Reaches(Bits starts, Bits stops) {
  const Bits through = ~stops;
  return ((through + starts) ^ through) | starts;
}

// The role of each byte of bytes below 0x40 in table, 0 for the others.
VECTOR_TARGET __m512i RolesOf(__m512i bytes, __m512i table) {
  const Mask low = _mm512_cmplt_epu8_mask(bytes, _mm512_set1_epi8(0x40));
  return _mm512_maskz_permutexvar_epi8(low, bytes, table);
}

// The bytes whose roles hold role.
VECTOR_TARGET Mask WithRole(__m512i roles, std::uint8_t role) {
  return _mm512_test_epi8_mask(roles, _mm512_set1_epi8(static_cast<char>(role)));
}

// What the bytes from a run's start are to markup, one bit a byte.
template <class Bits>
struct ByteMarks {
  Bits lt, gt, equals, double_quotes, single_quotes, name_breaks;
  Bits next_letters, next_slashes, next_bangs, after_next_letters;
  Bits raw_starts;  // where the next two bytes may begin a raw element's name
};

// The marks of the 64 bytes from p (and the two after them).
VECTOR_TARGET inline ByteMarks<Mask> MarksAt(const char* p, const RawNameStarts& raw_starts) {
  // What each byte below 0x40 is to markup, one bit a role.
  enum : std::uint8_t {
    kLessThan = 1,
    kGreaterThan = 2,
    kEquals = 4,
    kDoubleQuote = 8,
    kSingleQuote = 16,
    kNameBreak = 32,  // a blank, "/" or ">"
    kBang = 64,       // "!" or "?", after a "<" a comment or declaration
    kSlash = 128,
  };
  static constexpr auto kRoles = [] {
    std::array<std::uint8_t, 64> roles{};
    roles['<'] = kLessThan;
    roles['>'] = kGreaterThan | kNameBreak;
    roles['='] = kEquals;
    roles['"'] = kDoubleQuote;
    roles['\''] = kSingleQuote;
    for (const char blank : {' ', '\t', '\n', '\f', '\r'}) roles[blank] = kNameBreak;
    roles['/'] = kNameBreak | kSlash;
    roles['!'] = roles['?'] = kBang;
    return roles;
  }();
  const __m512i role_table = Load64(kRoles.data());
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i next = _mm512_loadu_si512(p + 1);
  const __m512i after_next = _mm512_loadu_si512(p + 2);
  const __m512i roles = RolesOf(v, role_table);
  const __m512i next_roles = RolesOf(next, role_table);
  const __m512i fold = _mm512_set1_epi8(0x20);
  const __m512i firsts =
      _mm512_permutexvar_epi8(_mm512_or_si512(next, fold), Load64(raw_starts.first.data()));
  const __m512i seconds =
      _mm512_permutexvar_epi8(_mm512_or_si512(after_next, fold), Load64(raw_starts.second.data()));
  return {.lt = WithRole(roles, kLessThan),
          .gt = WithRole(roles, kGreaterThan),
          .equals = WithRole(roles, kEquals),
          .double_quotes = WithRole(roles, kDoubleQuote),
          .single_quotes = WithRole(roles, kSingleQuote),
          .name_breaks = WithRole(roles, kNameBreak),
          .next_letters = AsciiLetters(next),
          .next_slashes = WithRole(next_roles, kSlash),
          .next_bangs = WithRole(next_roles, kBang),
          .after_next_letters = AsciiLetters(after_next),
          .raw_starts = _mm512_test_epi8_mask(firsts, seconds)};
}

// The marks of the 128 bytes from p (and the two after them).
VECTOR_TARGET inline ByteMarks<Wide> WideMarksAt(const char* p, const RawNameStarts& raw_starts) {
  const ByteMarks<Mask> low = MarksAt(p, raw_starts);
  const ByteMarks<Mask> high = MarksAt(p + 64, raw_starts);
  const auto join = [](Mask l, Mask h) { return (Wide{h} << 64) | l; };
  return {.lt = join(low.lt, high.lt),
          .gt = join(low.gt, high.gt),
          .equals = join(low.equals, high.equals),
          .double_quotes = join(low.double_quotes, high.double_quotes),
          .single_quotes = join(low.single_quotes, high.single_quotes),
          .name_breaks = join(low.name_breaks, high.name_breaks),
          .next_letters = join(low.next_letters, high.next_letters),
          .next_slashes = join(low.next_slashes, high.next_slashes),
          .next_bangs = join(low.next_bangs, high.next_bangs),
          .after_next_letters = join(low.after_next_letters, high.after_next_letters),
          .raw_starts = join(low.raw_starts, high.raw_starts)};
}

template <class Bits>
struct RunOf {
  std::size_t length;
  Bits raw_tags;
  Bits tag_opens;
};

// The run of the first limit bytes of what m marks (see MarkupRun).
template <class Bits>
VECTOR_TARGET inline RunOf<Bits> ReadRun(const ByteMarks<Bits>& m, std::size_t limit) {
  const Bits live = LowestBits<Bits>(limit);
  const Bits lt = m.lt & live;
  const Bits gt = m.gt & live;
  const Bits equals = m.equals & live;
  const Bits double_quotes = m.double_quotes & live;
  const Bits single_quotes = m.single_quotes & live;
  // Quoted values, on the guess that every quote here belongs to one; the
  // guess is checked below.
  const Bits in_double = WithinPairs(double_quotes);
  const Bits in_single = WithinPairs(single_quotes);
  const Bits quoted = in_double | in_single;
  const Bits openers = (double_quotes & in_double) | (single_quotes & in_single);
  const Bits start_tags = lt & m.next_letters & ~quoted;
  const Bits end_tags = lt & m.next_slashes & m.after_next_letters & ~quoted;
  const Bits tags = start_tags | end_tags;
  const Bits ends = gt & ~quoted;
  const Bits spans = Reaches(tags, ends);
  const Bits inside = spans & ~ends;  // within a tag not yet ended
  const Bits names = Reaches((start_tags << 1) | (end_tags << 2), m.name_breaks);
  // An "=" after a name stands before its value.
  const Bits before_values = equals & inside & ~quoted & ~names;
  const Bits unread = ((double_quotes | single_quotes) & ~spans) |  // a quote in text
                      (openers & ~(equals << 1)) |                  // one not after "="
                      ((before_values << 1) & ~(openers | gt)) |    // an unquoted value
                      (equals & names) |                            // "=" in a name
                      (single_quotes & in_double) | (double_quotes & in_single) |
                      (lt & m.next_bangs) | ~live;
  const std::size_t stop = LowestSet(unread);
  const Bits tag_opens = tags & ~(inside << 1);
  RunOf<Bits> run{stop, start_tags & m.raw_starts & m.after_next_letters, tag_opens};
  // A stop within a tag (or a tag left open at the end) goes back to where
  // that tag opens.
  const bool in_tag =
      stop < limit ? ((inside >> stop) & 1) != 0 : stop > 0 && ((inside >> (stop - 1)) & 1) != 0;
  if (in_tag) run.length = HighestSet(tag_opens & LowestBits<Bits>(stop));
  return run;
}

}  // namespace

VECTOR_TARGET MarkupRuns ReadMarkupRuns(const char* p, std::size_t n, std::size_t readable,
                                        const RawNameStarts& raw_starts) {
  constexpr std::size_t kRun = 64;
  constexpr std::size_t kWideRun = 128;
  // Each run reads two bytes past its end.
  std::size_t at = 0;
  while (at < n && readable - at >= kRun + 2) {
    if (readable - at >= kWideRun + 2) {
      const RunOf<Wide> wide = ReadRun(WideMarksAt(p + at, raw_starts), std::min(kWideRun, n - at));
      if (wide.length > 0 && (wide.raw_tags & LowestBits<Wide>(wide.length)) == 0) {
        at += wide.length;
        continue;
      }
    }
    // Raw tags, and a tag the wide run finds no end of, are left to the
    // narrow one.
    const RunOf<Mask> run = ReadRun(MarksAt(p + at, raw_starts), std::min(kRun, n - at));
    const MarkupRun narrow{run.length, run.raw_tags, run.tag_opens};
    if ((run.raw_tags & Lowest(run.length)) != 0) return {at, narrow};
    if (run.length == 0) break;
    at += run.length;
  }
  return {at, MarkupRun{}};
}

#else

bool Available() {
  return false;
}

std::size_t MapHigh(const HighImages&, const char*, std::size_t, char*&) {
  return 0;
}
std::size_t ExpandToUtf8(const TwoByteForms&, const char*, std::size_t, char*&) {
  return 0;
}
std::size_t AppendLacking(const HighImages&, const char*, std::size_t, std::size_t,
                          std::vector<std::size_t>&) {
  return 0;
}
std::size_t AppendLackingUtf8(const CyrillicImages&, const char*, std::size_t, std::size_t,
                              std::vector<std::size_t>&, bool (*)(const void*, std::size_t),
                              const void*) {
  return 0;
}
std::size_t NarrowFromUtf8(const CyrillicImages&, const char*, std::size_t, char*&) {
  return 0;
}
std::size_t LoadRulesBlocks(const char*, std::size_t, unsigned&) {
  return 0;
}
std::size_t CopyToLineBreak(const char*, std::size_t, char*) {
  return 0;
}
MarkupRuns ReadMarkupRuns(const char*, std::size_t, std::size_t, const RawNameStarts&) {
  return {};
}

#endif

}  // namespace convert::vector_runs
