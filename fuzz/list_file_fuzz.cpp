// Reads arbitrary bytes as a list file and checks that writing the entries out
// and reading them again gives the same list.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/list_file.h"
#include "convert/page/document.h"

#include "fuzz/fuzz_check.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto entries = convert::ParseListFile(raw);
  const std::string written = convert::FormatListFile(entries);
  FUZZ_CHECK(convert::ParseListFile(written) == entries);

  // The written file is the read text with a final break added when it had none.
  std::string text = convert::NormalizeLineBreaks(raw);
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  FUZZ_CHECK(written == text);
  for (const std::string& entry : entries) {
    FUZZ_CHECK(entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  }
  return 0;
}
