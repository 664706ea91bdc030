/*
 * Builds 256-entry byte tables for recoding between Windows-1251 and KOI8-R and for changing
 * letter case in Windows-1251. Only the upper half of one recoding table is written out; the
 * opposite direction is computed from it, so the two cannot drift apart. LetterRecodingBetween
 * turns a pair of charsets into a LetterRecoding, and MapOf turns that into its table.
 */
#include "textlib/byte_maps.h"

namespace textlib {
namespace {

// Windows-1251 0x80-0xFF to KOI8-R (RFC 1489). Below 0x80 every byte is kept.
// Ё/ё trade places with Windows-1251 0xB3/0xA3 (і and Ј), which KOI8-R cannot hold,
// so the map stays a permutation and both directions are exact inverses.
// clang-format off
constexpr unsigned char kWinToKoiHigh[128] = {
  /* 0x80 */ 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
  /* 0x90 */ 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
  /* 0xA0 */ 0xA0, 0xA1, 0xA2, 0xB8, 0xA4, 0xA5, 0xA6, 0xA7, 0xB3, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
  /* 0xB0 */ 0xB0, 0xB1, 0xB2, 0xA8, 0xB4, 0xB5, 0xB6, 0xB7, 0xA3, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
  /* 0xC0 */ 0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
  /* 0xD0 */ 0xF2, 0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE, 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC, 0xE0, 0xF1,
  /* 0xE0 */ 0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
  /* 0xF0 */ 0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1,
};
// clang-format on

constexpr ByteMap MakeWinToKoi() {
  ByteMap m{};
  for (int i = 0; i < 128; ++i) m[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 128; ++i) m[128 + i] = kWinToKoiHigh[i];
  return m;
}

// Swaps index and value: 0xC0 to 0xE1 becomes 0xE1 to 0xC0. It needs a permutation, since a
// repeated value would overwrite one slot and leave another at zero.
constexpr ByteMap Inverse(const ByteMap& m) {
  ByteMap inv{};
  for (int i = 0; i < 256; ++i) inv[m[i]] = static_cast<unsigned char>(i);
  return inv;
}

// 256 entries without a repeat must use all 256 values, so looking for repeats is enough.
constexpr bool IsPermutation(const ByteMap& m) {
  bool seen[256] = {};
  for (unsigned char b : m) {
    if (seen[b]) return false;
    seen[b] = true;
  }
  return true;
}

// Latin letters and А to Я lie 0x20 below their small forms; ё (0xB8) is outside that range and is
// set by hand. Other bytes, і (0xB3) among them, map to themselves.
constexpr ByteMap MakeUpCase() {
  ByteMap m{};
  for (int i = 0; i < 256; ++i) m[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) m[c] = static_cast<unsigned char>(c - 0x20);
  for (int c = 0xE0; c <= 0xFF; ++c) m[c] = static_cast<unsigned char>(c - 0x20);
  m[0xB8] = 0xA8;
  return m;
}

constexpr ByteMap MakeLoCase() {
  ByteMap m{};
  for (int i = 0; i < 256; ++i) m[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) m[c] = static_cast<unsigned char>(c + 0x20);
  for (int c = 0xC0; c <= 0xDF; ++c) m[c] = static_cast<unsigned char>(c + 0x20);
  m[0xA8] = 0xB8;
  return m;
}

constexpr ByteMap kWinToKoiTable = MakeWinToKoi();
static_assert(IsPermutation(kWinToKoiTable), "the recoding map must be a permutation");
// A wrong entry can still leave a permutation, so known letters are checked too: А and я here, Ё
// and ё below.
static_assert(kWinToKoiTable[0xC0] == 0xE1 && kWinToKoiTable[0xFF] == 0xD1);
static_assert(kWinToKoiTable[0xA8] == 0xB3 && kWinToKoiTable[0xB8] == 0xA3);

}  // namespace

const ByteMap kWinToKoi = kWinToKoiTable;
const ByteMap kKoiToWin = Inverse(kWinToKoiTable);
const ByteMap kUpCase = MakeUpCase();
const ByteMap kLoCase = MakeLoCase();

namespace {

struct Recoding {
  Charset from, to;
  LetterRecoding recoding;
  const ByteMap* map;
};
// Row order matters: MapOf uses the enumerator's number as the row index.
constexpr Recoding kRecodings[] = {
    {Charset::kKoi8r, Charset::kWindows1251, LetterRecoding::kKoi8rToWindows1251, &kKoiToWin},
    {Charset::kWindows1251, Charset::kKoi8r, LetterRecoding::kWindows1251ToKoi8r, &kWinToKoi},
};
static_assert(kRecodings[0].recoding == LetterRecoding::kKoi8rToWindows1251 &&
              kRecodings[1].recoding == LetterRecoding::kWindows1251ToKoi8r);

}  // namespace

const ByteMap& MapOf(LetterRecoding recoding) {
  return *kRecodings[static_cast<std::size_t>(recoding)].map;
}

// Equal charsets, or a pair with no row, give nullopt, so callers must check before MapOf.
std::optional<LetterRecoding> LetterRecodingBetween(Charset from, Charset to) {
  for (const Recoding& r : kRecodings) {
    if (r.from == from && r.to == to) return r.recoding;
  }
  return std::nullopt;
}

}  // namespace textlib
