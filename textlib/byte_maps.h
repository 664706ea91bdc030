// The 256-entry byte tables behind cnv2.h, for code that maps large buffers.
#pragma once

#include <array>
#include <cstddef>
#include <string>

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

inline void MapString(const ByteMap& map, std::string& s) {
  MapBytes(map, s.data(), s.size());
}

}  // namespace textlib
