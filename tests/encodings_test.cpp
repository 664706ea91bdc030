// The encoding table: every byte of the 8-bit tables against glibc's iconv,
// the labels a declaration may use, and the way back from Unicode.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "textlib/encodings.h"

namespace {

using textlib::Charset;

// The code point iconv gives for one byte, or nullopt when it refuses it.
std::optional<char32_t> IconvDecode(const char* from, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv lacks " << from;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_p = in;
  char* out_p = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  const std::size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || out_left != 4) return std::nullopt;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Where browsers read a byte otherwise than glibc does.
struct BrowserByte {
  unsigned char byte;
  char32_t browser;  // what browsers read
};

TEST(EncodingTables, EveryByteAgreesWithIconv) {
  const struct {
    Charset charset;
    const char* iconv_name;
    std::vector<BrowserByte> differs;
  } cases[] = {
      {Charset::kWindows1251, "CP1251", {}},
      {Charset::kKoi8r, "KOI8-R", {}},
      {Charset::kIbm866, "CP866", {}},
      {Charset::kIso88595, "ISO-8859-5", {}},
      // The later Apple table: the euro sign where the older one has ¤.
      {Charset::kMacCyrillic, "MACCYRILLIC", {{0xFF, U'\u20AC'}}},
      // Browsers' KOI8-U holds ў and Ў (KOI8-RU) where RFC 2319 has box drawing.
      {Charset::kKoi8u, "KOI8-U", {{0xAE, U'\u045E'}, {0xBE, U'\u040E'}}},
  };
  for (const auto& c : cases) {
    const textlib::CodeTable& table = *textlib::EncodingOf(c.charset).to_unicode;
    for (int b = 0; b < 256; ++b) {
      auto want = IconvDecode(c.iconv_name, static_cast<unsigned char>(b));
      if (c.charset == Charset::kWindows1251 && b == 0x98) {
        // No character: iconv refuses it; the table keeps it as browsers do.
        EXPECT_FALSE(want.has_value());
        EXPECT_EQ(table[b], U'\u0098');
        continue;
      }
      for (const BrowserByte& d : c.differs) {
        if (d.byte == b) {
          EXPECT_NE(want, d.browser) << c.iconv_name << " no longer differs at " << b;
          want = d.browser;
        }
      }
      ASSERT_TRUE(want.has_value()) << c.iconv_name << " byte " << b;
      EXPECT_EQ(static_cast<std::uint32_t>(table[b]), static_cast<std::uint32_t>(*want))
          << c.iconv_name << " byte 0x" << std::hex << b;
      // And back: every byte but the zero is the one written for its character.
      if (b != 0) {
        EXPECT_EQ(textlib::ByteOf(c.charset, table[b]), b);
      }
    }
  }
  EXPECT_EQ(textlib::ByteOf(Charset::kKoi8r, U'\u2014'), 0);  // — lacks a KOI8-R byte
  EXPECT_EQ(textlib::ByteOf(Charset::kWindows1251, U'\U0001F600'), 0);
}

TEST(EncodingLabels, WholeLabelsInAnyCase) {
  const struct {
    const char* token;
    std::optional<Charset> want;
  } cases[] = {
      {"windows-1251", Charset::kWindows1251},
      {"CP1251", Charset::kWindows1251},
      {"x-cp1251", Charset::kWindows1251},
      {"koi8-r", Charset::kKoi8r},
      {"KOI", Charset::kKoi8r},
      {"koi8", Charset::kKoi8r},
      {"koi8_r", Charset::kKoi8r},
      {"csKOI8R", Charset::kKoi8r},
      {"koi8-ru", Charset::kKoi8u},
      {"KOI8-U", Charset::kKoi8u},
      {"ibm866", Charset::kIbm866},
      {"866", Charset::kIbm866},
      {"cp866", Charset::kIbm866},
      {"csIBM866", Charset::kIbm866},
      {"iso-8859-5", Charset::kIso88595},
      {"ISO_8859-5:1988", Charset::kIso88595},
      {"iso88595", Charset::kIso88595},
      {"cyrillic", Charset::kIso88595},
      {"csisolatincyrillic", Charset::kIso88595},
      {"iso-ir-144", Charset::kIso88595},
      {"x-mac-cyrillic", Charset::kMacCyrillic},
      {"x-mac-ukrainian", Charset::kMacCyrillic},
      {"x-unicode20utf8", Charset::kUtf8},
      {"koi8-ruu", std::nullopt},
      {"koi8-r ", std::nullopt},
      {"utf-8", Charset::kUtf8},
      {"UTF8", Charset::kUtf8},
      {"unicode-1-1-utf-8", Charset::kUtf8},
      {"cp12510", std::nullopt},
      {"utf-8--", std::nullopt},
      {"xkoi8-r", std::nullopt},
      {"mac-cyrillic", std::nullopt},
      {"ibm-866", std::nullopt},
      {"utf-16", std::nullopt},
      {"ko", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textlib::CharsetOfLabel(c.token), c.want) << c.token;
  for (const textlib::Encoding& e : textlib::Encodings()) {
    EXPECT_EQ(textlib::CharsetOfLabel(e.name), e.charset) << e.name;
  }
}

}  // namespace
