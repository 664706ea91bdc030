// Looking for a "<" in a given company a block at a time: markup holds a "<"
// every few bytes, so a call per "<" (as memchr makes) costs more than the
// search itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace convert {

// One bit for each of the 16 bytes from q that is one of kBytes, the first
// byte's lowest. GCC does not turn the portable loop into vector compares once
// it is inlined into a search, so SSE2 (always there on x86-64) is asked
// directly.
template <char... kBytes>
unsigned AnyOfBits(const unsigned char* q) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  __m128i found = _mm_setzero_si128();
  ((found = _mm_or_si128(found, _mm_cmpeq_epi8(block, _mm_set1_epi8(kBytes)))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(found));
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) {
    bits |= unsigned{((q[k] == static_cast<unsigned char>(kBytes)) || ...)} << k;
  }
  return bits;
#endif
}

// The same for "<", as a function a search can be handed.
inline unsigned LessThanBits(const unsigned char* q) {
  return AnyOfBits<'<'>(q);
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

// Where the bytes that shape a tag stand in 64 bytes, one bit a byte, the
// first byte's lowest.
struct TagMarks {
  std::uint64_t less_than;
  std::uint64_t greater_than;
  std::uint64_t equals;
  std::uint64_t double_quote;
  std::uint64_t single_quote;

  // ">" and the quotes: a tag without a quote ends at the first of them.
  std::uint64_t Ends() const { return greater_than | double_quote | single_quote; }
};

inline TagMarks TagMarksAt(const unsigned char* q) {
  TagMarks marks{};
  for (unsigned shift = 0; shift < 64; shift += 16) {
    marks.less_than |= std::uint64_t{AnyOfBits<'<'>(q + shift)} << shift;
    marks.greater_than |= std::uint64_t{AnyOfBits<'>'>(q + shift)} << shift;
    marks.equals |= std::uint64_t{AnyOfBits<'='>(q + shift)} << shift;
    marks.double_quote |= std::uint64_t{AnyOfBits<'"'>(q + shift)} << shift;
    marks.single_quote |= std::uint64_t{AnyOfBits<'\''>(q + shift)} << shift;
  }
  return marks;
}

// The first of kBytes in [from, to), or to when there is none. Blocks may
// read past to as far as the end of text; the last is padded with zero bytes,
// never one of kBytes.
template <char... kBytes>
std::size_t NextOfWithin(std::string_view text, std::size_t from, std::size_t to) {
  static_assert(((kBytes != '\0') && ...));
  constexpr std::size_t kBlock = 16;
  const auto* const p = reinterpret_cast<const unsigned char*>(text.data());
  const auto within = [&](std::size_t at, unsigned found) {
    if (to - at < kBlock) found &= (1u << (to - at)) - 1;
    return found == 0 ? to : at + static_cast<std::size_t>(std::countr_zero(found));
  };
  std::size_t at = from;
  for (; at < to && at + kBlock <= text.size(); at += kBlock) {
    const std::size_t hit = within(at, AnyOfBits<kBytes...>(p + at));
    if (hit < to || to - at <= kBlock) return hit;
  }
  if (at >= to) return to;
  unsigned char last[kBlock] = {};
  std::memcpy(last, p + at, text.size() - at);
  return within(at, AnyOfBits<kBytes...>(last));
}

}  // namespace convert
