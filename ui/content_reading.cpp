/*
 * Prepares a document's text for the Windows-1251 viewer according to a detected reading. An
 * unknown or Windows-1251 reading leaves the text alone, and UTF-8 is only tested for being
 * showable. Other charsets are recoded through a ready letter map or, failing that, a table built
 * here.
 */
#include "ui/content_reading.h"

#include "textlib/byte_maps.h"
#include "textlib/encodings.h"
#include "ui/utf8_codec.h"

namespace ui {

bool ReadAsWin1251(convert::Document& doc, textlib::Reading reading) {
  using textlib::Charset;
  const std::optional<Charset> charset = textlib::CharsetOf(reading);
  if (!charset || *charset == Charset::kWindows1251) return false;
  if (*charset == Charset::kUtf8) return ShowableAsUtf8(doc.Text());
  // The byte maps, as the viewer's other recodings use them, where they reach.
  if (const auto recoding = textlib::LetterRecodingBetween(*charset, Charset::kWindows1251)) {
    doc.RecodeText(*recoding);
    return false;
  }
  const textlib::CodeTable* table = textlib::EncodingOf(*charset).to_unicode;
  if (table == nullptr) return false;
  textlib::ByteMap map{};
  for (int byte = 0; byte < 256; ++byte) {
    // Zero means no counterpart, and the byte then maps to itself: 0x41 gives 0 here and stays
    // 0x41 below.
    const std::uint8_t mapped =
        byte < 0x80 ? 0 : textlib::ByteOf(Charset::kWindows1251, (*table)[byte]);
    map[byte] = mapped != 0 ? mapped : static_cast<unsigned char>(byte);
  }
  std::string text = doc.Text();
  textlib::MapString(map, text);
  doc.Replace(std::move(text));
  return false;
}

}  // namespace ui
