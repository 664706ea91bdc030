// Loads arbitrary bytes as a page and checks what every conversion promises:
// recoding keeps the length and round-trips, a rewrite makes the page declare
// the target, load then save changes nothing but line breaks, and a page
// converted to another encoding reads as it did.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "convert/page/declarations.h"
#include "convert/page/document.h"
#include "convert/page/transcode.h"
#include "tests/support/page_reading.h"

#include "fuzz/fuzz_check.h"

namespace {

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
  FUZZ_CHECK(WithoutBreaks(loaded) == WithoutBreaks(raw.substr(0, raw.find('\0'))));
  FUZZ_CHECK(convert::NormalizeLineBreaks(loaded) == loaded);
  convert::Document taken;
  taken.Take(std::string(raw));
  FUZZ_CHECK(taken.Text() == loaded);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i] == '\r') FUZZ_CHECK(i + 1 < loaded.size() && loaded[i + 1] == '\n');
    if (loaded[i] == '\n') FUZZ_CHECK(i > 0 && loaded[i - 1] == '\r');
  }

  using textlib::LetterRecoding;
  for (const auto& [there, back] :
       {std::pair{LetterRecoding::kKoi8rToWindows1251, LetterRecoding::kWindows1251ToKoi8r},
        std::pair{LetterRecoding::kWindows1251ToKoi8r, LetterRecoding::kKoi8rToWindows1251}}) {
    convert::Document copy = doc;
    copy.RecodeText(there);
    FUZZ_CHECK(copy.Text().size() == loaded.size());
    copy.RecodeText(back);
    FUZZ_CHECK(copy.Text() == loaded);
  }

  using convert::Charset;
  const Charset all[] = {Charset::kWindows1251, Charset::kKoi8r, Charset::kUtf8, Charset::kIbm866,
                         Charset::kKoi8u};
  const std::optional<Charset> declared = doc.DetectCharset();
  // A byte-order mark (UTF-8's, UTF-16's) outranks every declaration.
  const bool marked = convert::ByteOrderMarkCharset(loaded).has_value();
  for (Charset target : all) {
    convert::Document copy = doc;
    copy.RewriteCharset(target);
    if (declared && !marked) FUZZ_CHECK(copy.DetectCharset() == target);
    // Only labels that name another encoding (those in comments too), or
    // that read as a label no encoding has, are rewritten.
    const bool relabels = std::ranges::any_of(
        convert::FindDeclarations(loaded, convert::PageKind::kHtml),
        [&](const convert::Declaration& d) { return convert::Relabels(d, loaded, target); });
    if (!relabels) FUZZ_CHECK(copy.Text() == loaded);
    FUZZ_CHECK(std::count(copy.Text().begin(), copy.Text().end(), '\n') ==
               std::count(doc.Text().begin(), doc.Text().end(), '\n'));
  }

  // Read by each encoding in turn, whatever it declares: converted to any
  // other, the page reads the same.
  for (Charset from : all) {
    const auto before = testing_support::ReadPage(loaded, from, convert::PageKind::kHtml);
    for (Charset to : all) {
      if (to == from) continue;
      const convert::Transcoded converted =
          convert::Transcode(loaded, from, to, convert::PageKind::kHtml);
      // Bytes that are not UTF-8 are never converted; a stop where no
      // escape fits may come before them.
      if (!before) FUZZ_CHECK(converted.failure != convert::TranscodeFailure::kNone);
      if (converted.failure == convert::TranscodeFailure::kInvalidUtf8) FUZZ_CHECK(!before);
      if (converted.failure != convert::TranscodeFailure::kNone) continue;
      FUZZ_CHECK(testing_support::ReadPage(converted.text, to, convert::PageKind::kHtml) == before);
    }
  }
  return 0;
}
