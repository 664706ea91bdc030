// Where a <meta> may open: a "<" before an "m" or "M". Most of a large page
// holds none, so the search runs 64 bytes at a time where the processor can.
#pragma once

#include <cstddef>
#include <string_view>

namespace convert {

// The first "<" at or after from that an "m" or "M" follows, or npos: as
// NextLessThan(text, from, kBeforeM, LessThanMBits) finds it.
std::size_t NextBeforeM(std::string_view text, std::size_t from);

}  // namespace convert
