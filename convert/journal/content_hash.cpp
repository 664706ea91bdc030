#include "convert/journal/content_hash.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The library's build for any x86-64 hashes with SSE2; its dispatch picks the
// widest vectors this processor has, for the same hash.
#include <xxh_x86dispatch.h>
#endif

namespace convert {

std::string ContentHash(std::string_view bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[static_cast<std::size_t>(i)] = kDigits[(hash.high64 >> (60 - 4 * i)) & 0xF];
    text[static_cast<std::size_t>(16 + i)] = kDigits[(hash.low64 >> (60 - 4 * i)) & 0xF];
  }
  return text;
}

}  // namespace convert
