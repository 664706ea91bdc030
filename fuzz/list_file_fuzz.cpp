// Reads arbitrary bytes as a list file and checks that writing the entries out
// and reading them again gives the same list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/document.h"
#include "convert/list_file.h"

namespace {

#define Check(ok, ...)                                     \
  do {                                                     \
    if (!(ok)) {                                           \
      std::fprintf(stderr, "invariant broken: %s\n", #ok); \
      std::abort();                                        \
    }                                                      \
  } while (false)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto entries = convert::ParseListFile(raw);
  const std::string written = convert::FormatListFile(entries);
  Check(convert::ParseListFile(written) == entries);

  // The written file is the read text with a final break added when it had none.
  std::string text = convert::NormalizeLineBreaks(raw);
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  Check(written == text);
  for (const std::string& entry : entries) {
    Check(entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  }
  return 0;
}
