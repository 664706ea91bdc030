// The viewer's Windows-1251 codec, checked byte by byte against glibc's iconv
// as an independent reference.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <optional>

#include "ui/win1251_codec.h"

namespace {

// The character iconv gives for one CP1251 byte, or nothing when it has none.
std::optional<QString> IconvDecode(unsigned char byte) {
  iconv_t cd = ::iconv_open("UTF-8", "CP1251");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  const std::size_t done = ::iconv(cd, &in_p, &in_left, &out_p, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return std::nullopt;
  return QString::fromUtf8(out, out_p - out);
}

TEST(Win1251Codec, EveryByteDecodesAsIconvSaysAndRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    const std::string byte(1, static_cast<char>(b));
    const QString decoded = ui::DecodeWin1251(byte);
    ASSERT_EQ(decoded.size(), 1) << b;
    const std::optional<QString> reference = IconvDecode(static_cast<unsigned char>(b));
    if (b == 0x98) {
      // Unassigned in Windows-1251; kept as the C1 control of the same number.
      EXPECT_FALSE(reference.has_value());
      EXPECT_EQ(decoded.front().unicode(), 0x0098);
    } else {
      ASSERT_TRUE(reference.has_value()) << b;
      EXPECT_EQ(decoded, *reference) << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(ui::EncodeWin1251(decoded), byte) << "byte 0x" << std::hex << b;
  }
}

TEST(Win1251Codec, LineBreaks) {
  // CR LF pairs become "\n" or, within a paragraph of several lines, U+2028.
  EXPECT_EQ(ui::DecodeWin1251("a\r\nb\r\nc\r\n"), QStringLiteral("a\nb\nc\n"));
  EXPECT_EQ(ui::DecodeWin1251("a\r\nb\r\nc\r\nd", 2), QStringLiteral("a\u2028b\nc\u2028d"));
  EXPECT_EQ(ui::DecodeWin1251("a\r\nb\r\nc\r\nd", 3), QStringLiteral("a\u2028b\u2028c\nd"));
  // Every kind of break the viewer can hold comes back as CR LF.
  EXPECT_EQ(ui::EncodeWin1251(u"a\nb\u2029c\u2028d\r\ne\rf"), "a\r\nb\r\nc\r\nd\r\ne\r\nf");
}

TEST(Win1251Codec, CharactersWindows1251CannotHoldBecomeQuestionMarks) {
  EXPECT_EQ(ui::EncodeWin1251(u"\u00DF\u4E2D\u0410\U0001F600"), "??\xC0?");
}

}  // namespace
