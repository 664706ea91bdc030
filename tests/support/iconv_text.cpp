/*
 * Converts text in one iconv pass into a buffer sized beforehand.
 */
#include "tests/support/iconv_text.h"

#include <iconv.h>

namespace testing_support {

std::optional<std::string> Iconv(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Ten input bytes get 56 of room; needing more gives nullopt.
  std::string out(text.size() * 4 + 16, '\0');
  char* in_p = const_cast<char*>(text.data());
  char* out_p = out.data();
  std::size_t in_left = text.size(), out_left = out.size();
  // The second call writes what a stateful encoding needs to end its output.
  const bool ok = iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &out_p, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace testing_support
