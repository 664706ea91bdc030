#include "convert/repair_step.h"

#include <utility>

#include "convert/page/double_decoded.h"
#include "convert/page/transcode.h"

namespace convert {

RepairStep RepairDoubleDecodedText(const PageEncoding& page, const Source& source, bool converting,
                                   PageKind kind, Document& doc, RecodeResult& result) {
  RepairStep step{source.from, {}};
  // Converted, the page is read as the conversion reads it; kept, as its
  // bytes read, whatever it declares.
  const std::optional<Charset> reading = converting ? source.from : SourceOf(page).from;
  if (!reading) return step;
  const bool through_utf8 = converting && *reading != Charset::kUtf8;
  RepairedText repaired;
  if (through_utf8) {
    // Every 8-bit byte has its character: this never fails.
    const Transcoded utf8 = Transcode(doc.Text(), *reading, Charset::kUtf8, kind);
    repaired = RepairDoubleDecoded(utf8.text, Charset::kUtf8, kind);
  } else {
    repaired = RepairDoubleDecoded(doc.Text(), *reading, kind);
  }
  if (repaired.runs == 0) return step;
  if (converting) step.loaded = doc.Release();
  doc.Replace(std::move(repaired.text));
  result.repaired += repaired.runs;
  result.references += repaired.references;
  if (through_utf8) step.text_in = Charset::kUtf8;
  return step;
}

}  // namespace convert
