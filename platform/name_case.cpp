/*
 * Changes the letter case of UTF-8 names by Qt's Unicode rules; bytes that are not valid UTF-8
 * make the lowering give up, while the raising passes them to the caller's map.
 */
#include "platform/name_case.h"

#include <QChar>
#include <QString>
#include <QStringDecoder>

#include "platform/utf8.h"

namespace platform {

std::optional<std::string> LowerCaseUtf8(std::string_view name) {
  // Without ConvertInitialBom the decoder would drop a byte order mark at the start, and with it
  // part of the name.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
  if (decoder.hasError()) return std::nullopt;
  const QByteArray lower = text.toLower().toUtf8();
  return std::string(lower.constData(), static_cast<std::size_t>(lower.size()));
}

void UpCaseUtf8(std::string& name, void (*other_byte)(char&)) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const CodePoint c = NextCodePoint(name, at);
    if (c.valid) {
      AppendUtf8(out, QChar::toUpper(c.value));
    } else {
      char byte = name[at];
      other_byte(byte);
      out += byte;
    }
    at += c.length;
  }
  name = std::move(out);
}

}  // namespace platform
