// Looking for a "<" in a given company a block at a time: markup holds a "<"
// every few bytes, so a call per "<" (as memchr makes) costs more than the
// search itself.
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace convert {

// One bit for each of the 16 bytes from q that is a "<", the first byte's
// lowest. GCC does not turn the portable loop into vector compares once it is
// inlined into a search, so SSE2 (always there on x86-64) is asked directly.
inline unsigned LessThanBits(const unsigned char* q) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('<'))));
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) bits |= unsigned{q[k] == '<'} << k;
  return bits;
#endif
}

// The same for the 16 bytes from q that are a "<" before an "m" or "M" (the
// byte after the block is read too).
inline unsigned LessThanMBits(const unsigned char* q) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i next =
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)), _mm_set1_epi8(0x20));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
      _mm_cmpeq_epi8(block, _mm_set1_epi8('<')), _mm_cmpeq_epi8(next, _mm_set1_epi8('m')))));
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) bits |= unsigned{q[k] == '<' && (q[k + 1] | 0x20) == 'm'} << k;
  return bits;
#endif
}

// The first "<" at or after from for which hit(before, after) holds, given
// the bytes on either side of it (0 before the first byte and after the
// last), or npos. bits gives a block's candidates: every "<" in it, or fewer
// when hit is known to fail at the others.
template <class Hit>
std::size_t NextLessThan(std::string_view text, std::size_t from, Hit hit,
                         unsigned (*bits)(const unsigned char*) = LessThanBits) {
  constexpr std::size_t kBlock = 16;
  const auto* const p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const auto at_hit = [&](std::size_t at) {
    return p[at] == '<' && hit(at > 0 ? p[at - 1] : 0, at + 1 < n ? p[at + 1] : 0);
  };
  std::size_t at = from;
  // Each block leaves a byte after it, for the hits in it.
  for (; at + kBlock < n; at += kBlock) {
    for (unsigned found = bits(p + at); found != 0; found &= found - 1) {
      const std::size_t lt = at + static_cast<std::size_t>(std::countr_zero(found));
      if (at_hit(lt)) return lt;
    }
  }
  for (; at < n; ++at) {
    if (at_hit(at)) return at;
  }
  return std::string_view::npos;
}

// Before an "m" or "M", where a <meta> may open.
inline constexpr auto kBeforeM = [](unsigned char, unsigned char after) {
  return (after | 0x20) == 'm';
};

// The first "<" in [from, to), or to when there is none.
inline std::size_t NextLessThanWithin(std::string_view text, std::size_t from, std::size_t to) {
  const std::size_t at =
      NextLessThan(text.substr(0, to), from, [](unsigned char, unsigned char) { return true; });
  return at == std::string_view::npos ? to : at;
}

}  // namespace convert
