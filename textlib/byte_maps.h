// The 256-entry byte tables behind cnv2.h, for code that maps large buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "textlib/charset.h"

namespace textlib {

using ByteMap = std::array<unsigned char, 256>;

extern const ByteMap kWinToKoi;
extern const ByteMap kKoiToWin;
extern const ByteMap kUpCase;
extern const ByteMap kLoCase;

// Replaces every byte of [data, data + size) by its image under map.
inline void MapBytes(const ByteMap& map, char* data, std::size_t size) {
  auto* p = reinterpret_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = map[p[i]];
}

// The two recodings the byte maps make, numbered as the window's directions.
enum class LetterRecoding : std::uint8_t { kKoi8rToWindows1251 = 0, kWindows1251ToKoi8r = 1 };

// The map of a recoding.
const ByteMap& MapOf(LetterRecoding recoding);

// The byte-map recoding from one encoding into another, where there is one.
std::optional<LetterRecoding> LetterRecodingBetween(Charset from, Charset to);

inline void MapString(const ByteMap& map, std::string& s) {
  MapBytes(map, s.data(), s.size());
}

}  // namespace textlib
