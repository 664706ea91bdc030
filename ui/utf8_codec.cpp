/*
 * Checks, decodes and encodes UTF-8 for the viewer. Decoding turns each CR LF into a single break
 * character, and encoding turns the break characters back into CR LF.
 */
#include "ui/utf8_codec.h"

#include "platform/utf8.h"

namespace ui {

bool ShowableAsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const platform::CodePoint c = platform::NextCodePoint(bytes, i);
    // AppendUtf8Text would write these two as CR LF, so the bytes E2 80 A8 would come back as 0D
    // 0A.
    if (!c.valid || c.value == 0x2028 || c.value == 0x2029) return false;
    i += c.length;
  }
  return true;
}

QString DecodeUtf8Text(std::string_view bytes, std::size_t lines_per_block) {
  QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (lines_per_block == 0) lines_per_block = 1;
  std::size_t lines_left = lines_per_block;
  // The text is compacted in place: n never passes i, since a pair shrinks to one character. With
  // lines_per_block 3, the first two pairs become U+2028 and the third "\n".
  QChar* const data = text.data();
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (data[i] == u'\r' && i + 1 < text.size() && data[i + 1] == u'\n') {
      if (--lines_left == 0) {
        lines_left = lines_per_block;
        data[n++] = QChar(u'\n');
      } else {
        data[n++] = QChar(QChar::LineSeparator);
      }
      ++i;
      continue;
    }
    data[n++] = data[i];
  }
  text.truncate(n);
  return text;
}

void AppendUtf8Text(std::string& out, QStringView text) {
  qsizetype begin = 0;
  // i goes one past the last character so that the text after the last break is appended too. Runs
  // are cut only at breaks, so a surrogate pair stays whole for toUtf8.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char16_t u = end ? 0 : text[i].unicode();
    if (!end && u != u'\n' && u != u'\r' && u != 0x2028 && u != 0x2029) continue;
    const QByteArray bytes = text.sliced(begin, i - begin).toUtf8();
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (end) break;
    if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    out += "\r\n";
    begin = i + 1;
  }
}

}  // namespace ui
