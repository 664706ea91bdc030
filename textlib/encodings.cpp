/*
 * Holds the code tables of Windows-1251 and KOI8-R with their inverses, and finds an encoding from
 * its label. At compile time MakeTable widens each 128-entry upper half to all 256 bytes, and
 * Reverse turns the result into an array indexed by code point, which ByteOf reads. The entries of
 * kEncodings tie a Charset to its name, labels and forward table, the last being null for UTF-8.
 * All of this is constant data, so no call depends on an earlier one.
 */
#include "textlib/encodings.h"

#include <algorithm>

namespace textlib {
namespace {

// Windows-1251 0x80-0xFF. 0x98 has no character; browsers (and the viewer)
// take it as U+0098, so every byte still round-trips.
// clang-format off
constexpr char32_t kWindows1251High[128] = {
  /* 0x80 */ 0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
  /* 0x88 */ 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
  /* 0x90 */ 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  /* 0x98 */ 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
  /* 0xA0 */ 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
  /* 0xA8 */ 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
  /* 0xB0 */ 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
  /* 0xB8 */ 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
  /* 0xC0 */ 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
  /* 0xC8 */ 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
  /* 0xD0 */ 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
  /* 0xD8 */ 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
  /* 0xE0 */ 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
  /* 0xE8 */ 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
  /* 0xF0 */ 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
  /* 0xF8 */ 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// KOI8-R 0x80-0xFF (RFC 1489).
constexpr char32_t kKoi8rHigh[128] = {
  /* 0x80 */ 0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,
  /* 0x88 */ 0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
  /* 0x90 */ 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
  /* 0x98 */ 0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
  /* 0xA0 */ 0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,
  /* 0xA8 */ 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
  /* 0xB0 */ 0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,
  /* 0xB8 */ 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
  /* 0xC0 */ 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
  /* 0xC8 */ 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
  /* 0xD0 */ 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,
  /* 0xD8 */ 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
  /* 0xE0 */ 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
  /* 0xE8 */ 0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
  /* 0xF0 */ 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
  /* 0xF8 */ 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// clang-format on

constexpr CodeTable MakeTable(const char32_t (&high)[128]) {
  // The lower half maps to itself as ASCII and high[i] lands at 128 + i: byte 0xC0 of Windows-1251
  // takes high[0x40], U+0410.
  CodeTable t{};
  for (int i = 0; i < 128; ++i) t[i] = static_cast<char32_t>(i);
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}

constexpr CodeTable kWindows1251Table = MakeTable(kWindows1251High);
constexpr CodeTable kKoi8rTable = MakeTable(kKoi8rHigh);

// Every code point of both tables lies below this.
constexpr std::size_t kReverseSize = 0x2600;
using ReverseTable = std::array<std::uint8_t, kReverseSize>;

constexpr bool FitsReverse(const CodeTable& t) {
  return std::all_of(t.begin(), t.end(), [](char32_t c) { return c < kReverseSize; });
}
// Reverse uses code points as indexes, so a table entry at or above kReverseSize must stop the
// build here. The highest now is U+25A0, in KOI8-R.
static_assert(FitsReverse(kWindows1251Table) && FitsReverse(kKoi8rTable));

// Slots that no byte maps to stay 0, which stands for "no byte". For KOI8-R, r[0x0410] becomes
// 0xE1, while r[0x2014] stays 0 because that table has no em dash. Byte 0 can be left out of the
// loop, since its slot is 0 already. If two bytes shared a code point, the higher byte would win.
constexpr ReverseTable Reverse(const CodeTable& t) {
  ReverseTable r{};
  for (int b = 1; b < 256; ++b) r[t[b]] = static_cast<std::uint8_t>(b);
  return r;
}

constexpr ReverseTable kFromWindows1251 = Reverse(kWindows1251Table);
constexpr ReverseTable kFromKoi8r = Reverse(kKoi8rTable);

// Labels must be written in lower case: EqualsNoCase lowers only the token it is given.
constexpr std::string_view kWindows1251Labels[] = {"windows-1251", "cp1251", "x-cp1251"};
constexpr std::string_view kKoi8rLabels[] = {"koi8-r", "koi", "koi8", "koi8_r", "cskoi8r"};
constexpr std::string_view kUtf8Labels[] = {"utf-8", "utf8", "unicode-1-1-utf-8"};

// In the order of the Charset enumerators.
constexpr Encoding kEncodings[] = {
    {Charset::kWindows1251, "WINDOWS-1251", kWindows1251Labels, &kWindows1251Table, 0},
    {Charset::kKoi8r, "KOI8-R", kKoi8rLabels, &kKoi8rTable, 1},
    {Charset::kUtf8, "UTF-8", kUtf8Labels, nullptr, 2},
};
// EncodingOf uses the enumerator's value as the index, so a reordered row would hand out another
// encoding's table.
static_assert(kEncodings[0].charset == Charset::kWindows1251 &&
              kEncodings[1].charset == Charset::kKoi8r && kEncodings[2].charset == Charset::kUtf8);

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool EqualsNoCase(std::string_view token, std::string_view lower) {
  // The sizes are compared first because std::equal reads as many characters from lower as token
  // has.
  return token.size() == lower.size() &&
         std::equal(token.begin(), token.end(), lower.begin(),
                    [](char a, char b) { return LowerAscii(a) == b; });
}

bool StartsWithNoCase(std::string_view token, std::string_view name) {
  // Both sides are lowered here, as the names in kEncodings are in upper case.
  return token.size() >= name.size() &&
         std::equal(name.begin(), name.end(), token.begin(),
                    [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

}  // namespace

std::span<const Encoding> Encodings() {
  return kEncodings;
}

const Encoding& EncodingOf(Charset charset) {
  return kEncodings[static_cast<int>(charset)];
}

std::optional<Charset> CharsetOfExactLabel(std::string_view label) {
  for (const Encoding& e : kEncodings) {
    for (std::string_view known : e.labels) {
      if (EqualsNoCase(label, known)) return e.charset;
    }
  }
  return std::nullopt;
}

std::optional<Charset> CharsetOfLabel(std::string_view token) {
  // Exact labels come first, so short forms such as "cp1251" are found. After that a token need
  // only begin with an encoding's name: "koi8-r;x" still gives kKoi8r, while "koi8-u" matches
  // neither way.
  if (const auto exact = CharsetOfExactLabel(token)) return exact;
  for (const Encoding& e : kEncodings) {
    if (StartsWithNoCase(token, e.name)) return e.charset;
  }
  return std::nullopt;
}

std::uint8_t ByteOf(Charset charset, char32_t code_point) {
  // Keeps the index inside the reverse tables. The result 0 means the encoding has no such
  // character, but U+0000 gives 0 as well, so a caller must tell that case apart itself.
  if (code_point >= kReverseSize) return 0;
  // U+0451, for example, gives 0xA3 in KOI8-R and 0xB8 in Windows-1251.
  return charset == Charset::kKoi8r ? kFromKoi8r[code_point] : kFromWindows1251[code_point];
}

}  // namespace textlib
