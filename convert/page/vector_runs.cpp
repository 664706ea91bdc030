#include "convert/page/vector_runs.h"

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

#define VECTOR_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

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
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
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
std::size_t NarrowFromUtf8(const CyrillicImages&, const char*, std::size_t, char*&) {
  return 0;
}
std::size_t LoadRulesBlocks(const char*, std::size_t, unsigned&) {
  return 0;
}
std::size_t CopyToLineBreak(const char*, std::size_t, char*) {
  return 0;
}

#endif

}  // namespace convert::vector_runs
