/*
 * Converts between Windows-1251 bytes and the viewer's UTF-16 text, by a table one way and
 * textlib::ByteOf the other. Decoding yields at most one character per byte and encoding at most
 * two bytes per character; both size their buffers by these bounds, fill them through raw pointers
 * and cut them to length. DisplayPath uses the decoder for the bytes of a path that are not UTF-8.
 */
#include "ui/win1251_codec.h"

#include <algorithm>

#include "platform/large_buffer.h"
#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace ui {
namespace {

const textlib::CodeTable& kDecode = *textlib::EncodingOf(textlib::Charset::kWindows1251).to_unicode;

}  // namespace

QString DecodeWin1251(std::string_view bytes, std::size_t lines_per_block) {
  // A CR LF takes one place, not two: "a\r\nb" is 4 bytes but 3 characters, and truncate cuts off
  // the unset rest.
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  platform::AdviseHugePages(out.data(), bytes.size() * sizeof(QChar));
  QChar* dst = out.data();
  qsizetype n = 0;
  // Zero would wrap around at the first decrement instead of reaching the end of a paragraph.
  if (lines_per_block == 0) lines_per_block = 1;
  std::size_t lines_left = lines_per_block;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      if (--lines_left == 0) {
        lines_left = lines_per_block;
        dst[n++] = QChar(u'\n');
      } else {
        dst[n++] = QChar(QChar::LineSeparator);
      }
      ++i;
      continue;
    }
    dst[n++] = QChar(static_cast<char16_t>(kDecode[b]));
  }
  out.truncate(n);
  return out;
}

void AppendWin1251(std::string& out, QStringView text) {
  // Slice by slice, each given room for two bytes a character and then cut to
  // what it took: no large stretch is ever zeroed in vain.
  constexpr qsizetype kSlice = 1 << 16;
  const char16_t* src = text.utf16();
  const char16_t* const end = src + text.size();
  while (src < end) {
    const char16_t* const stop = std::min(end, src + kSlice);
    const std::size_t start = out.size();
    out.resize(start + 2 * static_cast<std::size_t>(stop - src));
    // Taken after the resize, which may move the buffer.
    char* dst = out.data() + start;
    while (src < stop) {
      const char16_t u = *src++;
      if (u < 0x80 && u != u'\r' && u != u'\n') {
        *dst++ = static_cast<char>(u);
      } else if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x2028) {
        // The bound is end, not stop: a pair split between two slices is still one break, and the
        // next slice then starts after its "\n".
        if (u == u'\r' && src < end && *src == u'\n') ++src;
        *dst++ = '\r';
        *dst++ = '\n';
      } else {
        // A character beyond the basic plane is one character, one "?".
        if (QChar::isHighSurrogate(u) && src < end && QChar::isLowSurrogate(*src)) ++src;
        // Zero is read as "no such byte". U+0000 itself took the first branch and is written as a
        // zero byte.
        const std::uint8_t b = textlib::ByteOf(textlib::Charset::kWindows1251, u);
        *dst++ = b == 0 ? '?' : static_cast<char>(b);
      }
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
  }
}

std::string EncodeWin1251(QStringView text) {
  std::string out;
  platform::ReserveLarge(out, 2 * static_cast<std::size_t>(text.size()) + 1);
  AppendWin1251(out, text);
  return out;
}

QString DisplayPath(const std::string& path) {
  QString shown;
  shown.reserve(static_cast<qsizetype>(path.size()));
  for (std::size_t at = 0; at < path.size();) {
    const platform::CodePoint c = platform::NextCodePoint(path, at);
    if (c.valid) {
      shown += QString::fromUtf8(path.data() + at, static_cast<qsizetype>(c.length));
    } else {
      // A byte E0 that starts no valid sequence is shown as "а". Only this one byte is decoded
      // while at moves by c.length, so the two agree when an invalid code point has length 1.
      shown += DecodeWin1251(std::string_view(path.data() + at, 1));
    }
    at += c.length;
  }
  return shown;
}

}  // namespace ui
