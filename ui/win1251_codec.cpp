#include "ui/win1251_codec.h"

#include <algorithm>
#include <array>

#include "platform/large_buffer.h"
#include "platform/utf8.h"

namespace ui {
namespace {

// Windows-1251 0x80-0xFF as Unicode; 0x98 is unassigned and kept as U+0098.
// clang-format off
constexpr char16_t kHigh[128] = {
  /* 0x80 */ 0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
  /* 0x88 */ 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
  /* 0x90 */ 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  /* 0x98 */ 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
  /* 0xA0 */ 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
  /* 0xA8 */ 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
  /* 0xB0 */ 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
  /* 0xB8 */ 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
  /* 0xC0 */ 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
  /* 0xC8 */ 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
  /* 0xD0 */ 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
  /* 0xD8 */ 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
  /* 0xE0 */ 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
  /* 0xE8 */ 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
  /* 0xF0 */ 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
  /* 0xF8 */ 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

constexpr std::array<char16_t, 256> MakeDecodeTable() {
  std::array<char16_t, 256> t{};
  for (int i = 0; i < 128; ++i) t[i] = static_cast<char16_t>(i);
  for (int i = 0; i < 128; ++i) t[128 + i] = kHigh[i];
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

// The largest code point of the table is U+2122; everything above is unmappable.
constexpr std::size_t kEncodeSize = 0x2123;
constexpr unsigned char kUnmappable = 0;

constexpr std::array<unsigned char, kEncodeSize> MakeEncodeTable() {
  std::array<unsigned char, kEncodeSize> t{};
  for (int b = 1; b < 256; ++b) t[kDecode[b]] = static_cast<unsigned char>(b);
  return t;
}
const auto kEncode = MakeEncodeTable();

}  // namespace

QString DecodeWin1251(std::string_view bytes, std::size_t lines_per_block) {
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  platform::AdviseHugePages(out.data(), bytes.size() * sizeof(QChar));
  QChar* dst = out.data();
  qsizetype n = 0;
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
    dst[n++] = QChar(kDecode[b]);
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
    char* dst = out.data() + start;
    while (src < stop) {
      const char16_t u = *src++;
      if (u < 0x80 && u != u'\r' && u != u'\n') {
        *dst++ = static_cast<char>(u);
      } else if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x2028) {
        if (u == u'\r' && src < end && *src == u'\n') ++src;
        *dst++ = '\r';
        *dst++ = '\n';
      } else {
        // A character beyond the basic plane is one character, one "?".
        if (QChar::isHighSurrogate(u) && src < end && QChar::isLowSurrogate(*src)) ++src;
        const unsigned char b = u < kEncodeSize ? kEncode[u] : kUnmappable;
        *dst++ = b == kUnmappable ? '?' : static_cast<char>(b);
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
      shown += DecodeWin1251(std::string_view(path.data() + at, 1));
    }
    at += c.length;
  }
  return shown;
}

}  // namespace ui
