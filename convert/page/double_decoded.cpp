#include "convert/page/double_decoded.h"

#include <algorithm>

#include "convert/page/markup_context.h"
#include "convert/page/page_text.h"
#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

// Byte offsets of the characters of a page, asked for in rising order: the
// page is walked once, never held as a table.
class ByteOffsets {
 public:
  ByteOffsets(std::string_view bytes, Charset in)
      : bytes_(bytes), eight_bit_(textlib::EncodingOf(in).to_unicode != nullptr) {}

  std::size_t Of(std::size_t character) {
    if (eight_bit_) return std::min(character, bytes_.size());
    for (; index_ < character && offset_ < bytes_.size(); ++index_)
      offset_ += platform::NextCodePoint(bytes_, offset_).length;
    return offset_;
  }

 private:
  std::string_view bytes_;
  bool eight_bit_;
  std::size_t index_ = 0;
  std::size_t offset_ = 0;
};

// Browsers read &#128; to &#159; as Windows-1252 characters.
bool ReferenceReadsTheSame(char32_t c) {
  return c < 0x80 || c > 0x9F;
}

// Appends c in `in`, or as &#N; when `in` lacks it and references are read
// where it stands; false when neither can be written.
bool Append(std::string& out, char32_t c, Charset in, bool references, std::size_t& written) {
  if (in == Charset::kUtf8) {
    platform::AppendUtf8(out, c);
    return true;
  }
  if (const std::uint8_t byte = textlib::ByteOf(in, c); byte != 0) {
    out += static_cast<char>(byte);
    return true;
  }
  if (!references || !ReferenceReadsTheSame(c)) return false;
  out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ';';
  ++written;
  return true;
}

struct PlacedRun {
  std::size_t begin;  // byte offsets
  std::size_t end;
  const textlib::DamagedRun* run;
};

// The read runs with their byte offsets.
std::vector<PlacedRun> Place(std::string_view bytes, Charset in, PageKind kind,
                             const std::vector<textlib::DamagedRun>& runs) {
  std::vector<PlacedRun> placed;
  ByteOffsets offsets(bytes, in);
  MarkupContext context(bytes, kind);
  for (const textlib::DamagedRun& run : runs) {
    if (run.end <= run.begin) continue;
    const std::size_t begin = offsets.Of(run.begin);
    const std::size_t last = offsets.Of(run.end - 1);
    const std::size_t end = offsets.Of(run.end);
    if (last >= bytes.size()) break;  // past the page: none of its runs
    // Runs end at "<", ">" and line breaks, so a run that begins and ends in
    // read text lies in it whole; both ends are asked all the same.
    if (context.InReadTextAt(begin) && context.InReadTextAt(last)) {
      placed.push_back({begin, end, &run});
    }
  }
  return placed;
}

}  // namespace

std::vector<textlib::DamagedRun> ReadDoubleDecodedRuns(std::string_view bytes, Charset in,
                                                       PageKind kind) {
  std::vector<textlib::DamagedRun> runs = DoubleDecodedRuns(bytes, in);
  std::vector<textlib::DamagedRun> read;
  for (const PlacedRun& placed : Place(bytes, in, kind, runs)) read.push_back(*placed.run);
  return read;
}

RepairedText RepairDoubleDecoded(std::string_view bytes, Charset in, PageKind kind) {
  RepairedText repaired;
  const std::vector<textlib::DamagedRun> runs = DoubleDecodedRuns(bytes, in);
  if (runs.empty()) return repaired;
  std::string& out = repaired.text;
  out.reserve(bytes.size());
  std::size_t copied = 0;  // bytes up to here are in out
  std::string run_text;
  for (const PlacedRun& placed : Place(bytes, in, kind, runs)) {
    run_text.clear();
    std::size_t references = 0;
    bool writable = true;
    for (const char32_t c : placed.run->repaired) {
      writable = Append(run_text, c, in, kind == PageKind::kHtml, references);
      if (!writable) break;
    }
    if (!writable) continue;
    out.append(bytes.substr(copied, placed.begin - copied));
    out += run_text;
    copied = placed.end;
    ++repaired.runs;
    repaired.references += references;
  }
  if (repaired.runs == 0) {
    out.clear();
    return repaired;
  }
  out.append(bytes.substr(copied));
  return repaired;
}

}  // namespace convert
