// Reads arbitrary bytes as a page in one of the encodings (the first byte
// chooses it and the page's kind) and repairs its text decoded twice, checking
// what the repair promises: markup and line breaks never move, every run found
// lies in the text, in order, the page read on its bytes finds the same runs
// as its text decoded, and a page with nothing repaired comes back empty.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/page/double_decoded.h"
#include "convert/page/page_text.h"
#include "textlib/mojibake.h"

#include "fuzz/fuzz_check.h"

namespace {

// The bytes no repair may add, drop or move: those of markup and line breaks.
std::string Skeleton(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '<' || c == '>' || c == '\n' || c == '\r') out += c;
  }
  return out;
}

bool EndsRun(char32_t c) {
  return c == '<' || c == '>' || c == '\n' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto in = static_cast<convert::Charset>(data[0] % 7);
  const auto kind = static_cast<convert::PageKind>((data[0] / 7) % 4);
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::u32string text = convert::DecodedText(page, in);
  const std::vector<textlib::DamagedRun> runs = textlib::FindDoubleDecoded(text);
  std::size_t at = 0;
  std::size_t length = text.size();
  for (const textlib::DamagedRun& run : runs) {
    FUZZ_CHECK(at <= run.begin && run.begin < run.end && run.end <= text.size());
    FUZZ_CHECK(!run.repaired.empty() &&
               run.repaired != text.substr(run.begin, run.end - run.begin));
    FUZZ_CHECK(std::none_of(text.begin() + run.begin, text.begin() + run.end, EndsRun));
    length = length - (run.end - run.begin) + run.repaired.size();
    at = run.end;
  }
  FUZZ_CHECK(textlib::Repaired(text, runs).size() == length);
  // The page read on its bytes (an 8-bit page is) finds the same runs.
  const std::vector<textlib::DamagedRun> on_bytes = convert::DoubleDecodedRuns(page, in);
  FUZZ_CHECK(on_bytes.size() == runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    FUZZ_CHECK(on_bytes[i].begin == runs[i].begin && on_bytes[i].end == runs[i].end &&
               on_bytes[i].repaired == runs[i].repaired &&
               on_bytes[i].how.written == runs[i].how.written &&
               on_bytes[i].how.read == runs[i].how.read);
  }

  const convert::RepairedText repaired = convert::RepairDoubleDecoded(page, in, kind);
  if (repaired.runs == 0) {
    FUZZ_CHECK(repaired.text.empty() && repaired.references == 0);
  } else {
    FUZZ_CHECK(repaired.runs <= runs.size());
    FUZZ_CHECK(Skeleton(repaired.text) == Skeleton(page));
  }
  return 0;
}
