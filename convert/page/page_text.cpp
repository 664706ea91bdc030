/*
 * Decodes a page's bytes to UTF-32 and finds the runs in it that were decoded twice. A charset
 * with a code table gives one character a byte; one without a table is decoded as UTF-8.
 */
#include "convert/page/page_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace convert {

std::u32string DecodedText(std::string_view bytes, Charset from) {
  std::u32string text;
  const textlib::CodeTable* table = textlib::EncodingOf(from).to_unicode;
  if (table != nullptr) {
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      text[i] = (*table)[static_cast<unsigned char>(bytes[i])];
    return text;
  }
  // No more characters than bytes; markup is ASCII, taken 16 bytes at a
  // time, and a Cyrillic letter's two bytes without a call.
  text.resize(bytes.size());
  std::size_t out = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    const unsigned char byte = p[at];
#if defined(__SSE2__)
    // out never passes at, so when 16 bytes are left to read, 16 characters still fit in text.
    if (at + 16 <= bytes.size()) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      // The mask holds each byte's high bit. If one is set, a single character is decoded below
      // and the block test runs again after it.
      if (_mm_movemask_epi8(block) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi8(block, zero);
        const __m128i high = _mm_unpackhi_epi8(block, zero);
        auto* to = reinterpret_cast<__m128i*>(text.data() + out);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
        out += 16;
        at += 16;
        continue;
      }
    }
#endif
    if (byte < 0x80) {
      text[out++] = byte;
      ++at;
      continue;
    }
    // Leads C0 and C1 could only begin overlong forms, so they are left out. For example, D0 96
    // gives 0x10 << 6 | 0x16, which is U+0416.
    if (byte >= 0xC2 && byte <= 0xDF && at + 1 < bytes.size() && (p[at + 1] & 0xC0) == 0x80) {
      text[out++] = static_cast<char32_t>((byte & 0x1F) << 6 | (p[at + 1] & 0x3F));
      at += 2;
      continue;
    }
    const platform::CodePoint c = platform::NextCodePoint(bytes, at);
    text[out++] = c.value;
    at += c.length;
  }
  // Longer sequences fill one place each, so the unused tail is cut off.
  text.resize(out);
  return text;
}

std::vector<textlib::DamagedRun> DoubleDecodedRuns(std::string_view bytes, Charset from) {
  // With a table the bytes are searched directly, without building the UTF-32 text here.
  if (const textlib::CodeTable* table = textlib::EncodingOf(from).to_unicode)
    return textlib::FindDoubleDecoded(bytes, *table);
  return textlib::FindDoubleDecoded(DecodedText(bytes, from));
}

}  // namespace convert
