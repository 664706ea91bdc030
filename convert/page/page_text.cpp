#include "convert/page/page_text.h"

#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace convert {

std::u32string DecodedText(std::string_view bytes, Charset from) {
  std::u32string text;
  const textlib::CodeTable* table = textlib::EncodingOf(from).to_unicode;
  if (table != nullptr) {
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      text[i] = (*table)[static_cast<unsigned char>(bytes[i])];
    return text;
  }
  // No more characters than bytes; markup is ASCII, taken without a call.
  text.resize(bytes.size());
  std::size_t out = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text[out++] = byte;
      ++at;
      continue;
    }
    const platform::CodePoint c = platform::NextCodePoint(bytes, at);
    text[out++] = c.value;
    at += c.length;
  }
  text.resize(out);
  return text;
}

std::vector<textlib::DamagedRun> DoubleDecodedRuns(std::string_view bytes, Charset from) {
  if (const textlib::CodeTable* table = textlib::EncodingOf(from).to_unicode)
    return textlib::FindDoubleDecoded(bytes, *table);
  return textlib::FindDoubleDecoded(DecodedText(bytes, from));
}

}  // namespace convert
