// Converts arbitrary bytes from one encoding into another (the first byte
// chooses both and the page's kind) with the processor's vector runs and
// without them: the bytes, counts, failures and marks must be the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/transcode.h"
#include "textlib/encodings.h"

#include "fuzz/fuzz_check.h"

namespace {

struct Converted {
  std::string out;
  convert::Transcoded result;
  std::vector<std::size_t> marks;
};

Converted ConvertOneWay(std::string_view text, convert::Charset from, convert::Charset to,
                        convert::PageKind kind, bool vector, std::vector<std::size_t> marks) {
  convert::SetVectorRuns(vector);
  Converted c;
  c.marks = std::move(marks);
  convert::TranscodeInto(text, from, to, kind, c.out, c.result, c.marks);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = textlib::Encodings().size();
  const convert::Charset from = textlib::Encodings()[data[0] % count].charset;
  const convert::Charset to = textlib::Encodings()[data[1] % count].charset;
  // Every encoding is read but the replacement one, which reads as nothing;
  // only the targets are written.
  if (from == to || from == convert::Charset::kReplacement || !textlib::IsTarget(to)) return 0;
  const auto kind = static_cast<convert::PageKind>((data[0] / count) % 4);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  // A mark at every character's start a few bytes apart, as labels stand.
  std::vector<std::size_t> marks;
  for (std::size_t at = 0; at < text.size(); at += 1 + data[1] % 13) {
    if (from != convert::Charset::kUtf8 || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
      marks.push_back(at);
  }
  const Converted portable = ConvertOneWay(text, from, to, kind, false, marks);
  const Converted vector = ConvertOneWay(text, from, to, kind, true, marks);
  FUZZ_CHECK(vector.out == portable.out);
  FUZZ_CHECK(vector.result.failure == portable.result.failure);
  FUZZ_CHECK(vector.result.references == portable.result.references);
  FUZZ_CHECK(vector.result.unwritable == portable.result.unwritable);
  FUZZ_CHECK(vector.marks == portable.marks);
  return 0;
}
