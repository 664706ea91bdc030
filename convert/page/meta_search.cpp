#include "convert/page/meta_search.h"

#include <bit>
#include <cstdint>

#include "convert/page/block_scan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVOLIN_WIDE_SEARCH 1
#include <immintrin.h>
#endif

namespace convert {

#if defined(TARVOLIN_WIDE_SEARCH)

namespace {

bool WideSearchAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

// One bit for each of the 32 bytes from q that is a "<" before an "m" or "M"
// (the byte after them is read too).
__attribute__((target("avx2"))) std::uint32_t BeforeMBits(const unsigned char* q) {
  const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i next = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1)),
                                       _mm256_set1_epi8(0x20));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('<')),
                                            _mm256_cmpeq_epi8(next, _mm256_set1_epi8('m')))));
}

// Searches the blocks of 64 bytes from `from` that leave a byte after them:
// the first hit, found set; or, found cleared, where those blocks end.
__attribute__((target("avx2,bmi"))) std::size_t WideSearch(const unsigned char* p, std::size_t n,
                                                           std::size_t from, bool& found) {
  std::size_t at = from;
  for (; at + 64 < n; at += 64) {
    const std::uint64_t bits =
        BeforeMBits(p + at) | (std::uint64_t{BeforeMBits(p + at + 32)} << 32);
    if (bits != 0) {
      found = true;
      return at + static_cast<std::size_t>(std::countr_zero(bits));
    }
  }
  found = false;
  return at;
}

}  // namespace

#endif

std::size_t NextBeforeM(std::string_view text, std::size_t from) {
#if defined(TARVOLIN_WIDE_SEARCH)
  if (WideSearchAvailable() && from < text.size()) {
    bool found = false;
    const std::size_t at =
        WideSearch(reinterpret_cast<const unsigned char*>(text.data()), text.size(), from, found);
    if (found) return at;
    from = at;
  }
#endif
  return NextLessThan(text, from, kBeforeM, LessThanMBits);
}

}  // namespace convert
