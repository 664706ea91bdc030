#include "textlib/encodings.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

#include "textlib/char_class.h"

namespace textlib {
namespace {

constexpr CodeTable MakeTable(const char32_t (&high)[128]) {
  CodeTable t{};
  for (int i = 0; i < 128; ++i) t[i] = static_cast<char32_t>(i);
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}

// The tables are those browsers use, among them Windows-1251 0x98 as U+0098
// (no character; kept so that every byte round-trips), the later Apple Mac
// Cyrillic (Ґ at 0xA2, ґ at 0xB6, the euro sign at 0xFF) and KOI8-U with ў
// and Ў at 0xAE and 0xBE, so that pages labelled koi8-ru read right.
#include "textlib/encoding_data.inc"

constexpr std::size_t kEncodingCount = std::size(kEncodings);
static_assert([] {
  for (std::size_t i = 0; i < kEncodingCount; ++i)
    if (static_cast<std::size_t>(kEncodings[i].charset) != i) return false;
  return true;
}());

static_assert([] {
  for (std::size_t i = 0; i < kEncodingCount; ++i) {
    const Encoding& e = kEncodings[i];
    if (e.to_unicode != nullptr && !e.decoder.empty()) return false;
  }
  return true;
}());

// Every character of the 8-bit tables lies in the Basic Multilingual Plane.
constexpr std::size_t kReverseSize = 0x10000;
using ReverseTable = std::array<std::uint8_t, kReverseSize>;

// Every table is one to one below its zero byte, bytes that are no character
// (U+FFFD) aside, and fits the reverse tables.
constexpr bool Reversible(const CodeTable& t) {
  std::array<char32_t, 255> sorted{};
  std::size_t n = 0;
  for (int b = 1; b < 256; ++b) {
    if (t[b] == U'\uFFFD') continue;
    if (t[b] == 0 || t[b] >= kReverseSize) return false;
    sorted[n++] = t[b];
  }
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
  return std::adjacent_find(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n)) ==
         sorted.begin() + static_cast<std::ptrdiff_t>(n);
}
static_assert([] {
  for (const Encoding& e : kEncodings)
    if (e.to_unicode != nullptr && !Reversible(*e.to_unicode)) return false;
  return true;
}());

// The way back from Unicode, made for an encoding when first asked.
const ReverseTable& FromUnicode(std::size_t index) {
  static std::array<std::once_flag, kEncodingCount> made;
  static std::array<std::unique_ptr<ReverseTable>, kEncodingCount> tables;
  std::call_once(made[index], [index] {
    auto reverse = std::make_unique<ReverseTable>();
    reverse->fill(0);
    if (const CodeTable* t = kEncodings[index].to_unicode) {
      for (int b = 1; b < 256; ++b)
        if ((*t)[b] != U'\uFFFD') (*reverse)[(*t)[b]] = static_cast<std::uint8_t>(b);
    }
    tables[index] = std::move(reverse);
  });
  return *tables[index];
}

bool EqualsNoCase(std::string_view token, std::string_view lower) {
  // The sizes are compared first because std::equal reads as many characters from lower as token
  // has.
  return token.size() == lower.size() &&
         std::equal(token.begin(), token.end(), lower.begin(),
                    [](char a, char b) { return LowerAscii(a) == b; });
}

}  // namespace

std::span<const Encoding> Encodings() {
  return kEncodings;
}

const Encoding& EncodingOf(Charset charset) {
  return kEncodings[static_cast<int>(charset)];
}

std::optional<Charset> CharsetOfLabel(std::string_view label) {
  for (const Encoding& e : kEncodings) {
    for (std::string_view known : e.labels) {
      if (EqualsNoCase(label, known)) return e.charset;
    }
  }
  return std::nullopt;
}

bool IsEightBit(Charset charset) {
  return EncodingOf(charset).to_unicode != nullptr;
}

bool IsTarget(Charset charset) {
  return charset == Charset::kUtf8 || (IsEightBit(charset) && charset != Charset::kXUserDefined);
}

std::uint8_t ByteOf(Charset charset, char32_t code_point) {
  if (code_point >= kReverseSize || code_point == U'\uFFFD') return 0;
  const auto index = static_cast<std::size_t>(charset);
  if (kEncodings[index].to_unicode == nullptr) return 0;
  return FromUnicode(index)[code_point];
}

}  // namespace textlib
