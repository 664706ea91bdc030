// Loads arbitrary bytes as a page and checks what every conversion promises:
// recoding keeps the length and round-trips, a rewrite makes the page declare
// the target, and load then save changes nothing but line breaks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/document.h"

namespace {

#define Check(ok, ...)                                     \
  do {                                                     \
    if (!(ok)) {                                           \
      std::fprintf(stderr, "invariant broken: %s\n", #ok); \
      std::abort();                                        \
    }                                                      \
  } while (false)

// The bytes with every CR and LF taken out.
std::string WithoutBreaks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  convert::Document doc;
  doc.Load(raw);
  const std::string loaded = doc.Text();

  // Load then save: the same bytes up to the first zero, breaks aside.
  Check(WithoutBreaks(loaded) == WithoutBreaks(raw.substr(0, raw.find('\0'))), "load keeps bytes");
  Check(convert::NormalizeLineBreaks(loaded) == loaded, "normalising is idempotent");
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i] == '\r') Check(i + 1 < loaded.size() && loaded[i + 1] == '\n', "CR LF only");
    if (loaded[i] == '\n') Check(i > 0 && loaded[i - 1] == '\r', "CR LF only");
  }

  for (std::uint8_t direction : {0, 1}) {
    convert::Document copy = doc;
    copy.RecodeText(direction);
    Check(copy.Text().size() == loaded.size(), "recoding keeps the length");
    copy.RecodeText(static_cast<std::uint8_t>(1 - direction));
    Check(copy.Text() == loaded, "recoding round-trips");
  }

  const convert::Charset declared = doc.DetectCharset();
  for (int target : {0, 1}) {
    convert::Document copy = doc;
    copy.RewriteCharset(target);
    if (declared == 1 - target) Check(copy.DetectCharset() == target, "rewrite declares target");
    if (declared == convert::kNoCharset) Check(copy.Text() == loaded, "undeclared page unchanged");
    Check(copy.LineCount() == doc.LineCount(), "rewrite keeps the lines");
  }
  return 0;
}
