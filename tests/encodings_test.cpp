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
// Flushed, since glibc's Windows-1255 and -1258 hold a letter back for the
// marks that may follow it.
std::optional<char32_t> IconvDecode(const char* from, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv lacks " << from;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_p = in;
  char* out_p = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  std::size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  if (done != static_cast<std::size_t>(-1)) done = iconv(cd, nullptr, nullptr, &out_p, &out_left);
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
      {Charset::kIso88592, "ISO-8859-2", {}},
      {Charset::kIso88593, "ISO-8859-3", {}},
      {Charset::kIso88594, "ISO-8859-4", {}},
      {Charset::kIso88596, "ISO-8859-6", {}},
      {Charset::kIso88597, "ISO-8859-7", {}},
      {Charset::kIso88598, "ISO-8859-8", {}},
      {Charset::kIso88598I, "ISO-8859-8", {}},
      {Charset::kIso885910, "ISO-8859-10", {}},
      {Charset::kIso885913, "ISO-8859-13", {}},
      {Charset::kIso885914, "ISO-8859-14", {}},
      {Charset::kIso885915, "ISO-8859-15", {}},
      {Charset::kIso885916, "ISO-8859-16", {}},
      // Browsers: the increment sign and Apple's logo in its private use
      // place; glibc: Greek Delta and a private use place of its own.
      {Charset::kMacintosh, "MACINTOSH", {{0xC6, U'\u2206'}, {0xF0, U'\uF8FF'}}},
      {Charset::kWindows874, "CP874", {}},
      {Charset::kWindows1250, "CP1250", {}},
      {Charset::kWindows1252, "CP1252", {}},
      {Charset::kWindows1253, "CP1253", {}},
      {Charset::kWindows1254, "CP1254", {}},
      // The Hebrew point sin dot variant, which glibc leaves out.
      {Charset::kWindows1255, "CP1255", {{0xCA, U'\u05BA'}}},
      {Charset::kWindows1256, "CP1256", {}},
      {Charset::kWindows1257, "CP1257", {}},
      {Charset::kWindows1258, "CP1258", {}},
  };
  std::size_t tables = 0;
  for (const auto& c : cases) {
    const textlib::CodeTable& table = *textlib::EncodingOf(c.charset).to_unicode;
    ++tables;
    for (int b = 0; b < 256; ++b) {
      auto want = IconvDecode(c.iconv_name, static_cast<unsigned char>(b));
      for (const BrowserByte& d : c.differs) {
        if (d.byte == b) {
          EXPECT_NE(want, d.browser) << c.iconv_name << " no longer differs at " << b;
          want = d.browser;
        }
      }
      if (!want) {
        // A byte glibc reads as nothing: browsers read the C1 control of its
        // number (Windows-1251 0x98, Windows-1252 0x81), or nothing either.
        const bool c1 = b >= 0x80 && b <= 0x9F && table[b] == static_cast<char32_t>(b);
        EXPECT_TRUE(c1 || table[b] == U'\uFFFD') << c.iconv_name << " byte 0x" << std::hex << b;
        if (table[b] == U'\uFFFD') {
          EXPECT_EQ(textlib::ByteOf(c.charset, U'\uFFFD'), 0);
        }
        continue;
      }
      EXPECT_EQ(static_cast<std::uint32_t>(table[b]), static_cast<std::uint32_t>(*want))
          << c.iconv_name << " byte 0x" << std::hex << b;
      // And back: every byte but the zero is the one written for its character.
      if (b != 0) {
        EXPECT_EQ(textlib::ByteOf(c.charset, table[b]), b);
      }
    }
  }
  // Every 8-bit encoding but x-user-defined is compared above.
  std::size_t eight_bit = 0;
  for (const textlib::Encoding& e : textlib::Encodings()) eight_bit += e.to_unicode != nullptr;
  EXPECT_EQ(tables + 1, eight_bit);
  EXPECT_EQ(textlib::ByteOf(Charset::kKoi8r, U'\u2014'), 0);  // — lacks a KOI8-R byte
  EXPECT_EQ(textlib::ByteOf(Charset::kWindows1251, U'\U0001F600'), 0);
  EXPECT_EQ(textlib::ByteOf(Charset::kGbk, U'A'), 0);  // no table: never written
}

TEST(EncodingTables, UserDefinedBytesReadInThePrivateUseArea) {
  const textlib::CodeTable& table = *textlib::EncodingOf(Charset::kXUserDefined).to_unicode;
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(static_cast<std::uint32_t>(table[b]), b < 0x80 ? b : 0xF700u + b) << b;
  }
}

TEST(EncodingTables, TheWindowsTargetsComeFirstAndMultiByteOnesAreReadOnly) {
  const auto all = textlib::Encodings();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0].charset, Charset::kWindows1251);
  EXPECT_EQ(all[1].charset, Charset::kKoi8r);
  EXPECT_EQ(all[2].charset, Charset::kUtf8);
  std::size_t russian = 0, decoded = 0;
  for (const textlib::Encoding& e : all) {
    russian += e.russian;
    if (!e.decoder.empty()) {
      ++decoded;
      EXPECT_FALSE(textlib::IsTarget(e.charset)) << e.name;
    }
  }
  EXPECT_EQ(russian, 7u);
  EXPECT_EQ(decoded, 9u);  // GBK, gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR, UTF-16
  EXPECT_TRUE(textlib::IsTarget(Charset::kWindows1252));
  EXPECT_FALSE(textlib::IsTarget(Charset::kXUserDefined));
  EXPECT_FALSE(textlib::IsTarget(Charset::kReplacement));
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
      {"utf-16", Charset::kUtf16Le},
      {"unicodefffe", Charset::kUtf16Be},
      {"latin1", Charset::kWindows1252},
      {"ascii", Charset::kWindows1252},
      {"iso-8859-1", Charset::kWindows1252},
      {"ISO-8859-2", Charset::kIso88592},
      {"l2", Charset::kIso88592},
      {"greek", Charset::kIso88597},
      {"windows-1253", Charset::kWindows1253},
      {"iso-8859-9", Charset::kWindows1254},
      {"tis-620", Charset::kWindows874},
      {"logical", Charset::kIso88598I},
      {"mac", Charset::kMacintosh},
      {"gb2312", Charset::kGbk},
      {"GB18030", Charset::kGb18030},
      {"big5-hkscs", Charset::kBig5},
      {"x-sjis", Charset::kShiftJis},
      {"shift_jis", Charset::kShiftJis},
      {"euc-jp", Charset::kEucJp},
      {"csiso2022jp", Charset::kIso2022Jp},
      {"ks_c_5601-1987", Charset::kEucKr},
      {"iso-2022-kr", Charset::kReplacement},
      {"x-user-defined", Charset::kXUserDefined},
      {"latin", std::nullopt},
      {"iso-8859-12", std::nullopt},
      {"utf-32", std::nullopt},
      {"ko", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textlib::CharsetOfLabel(c.token), c.want) << c.token;
  for (const textlib::Encoding& e : textlib::Encodings()) {
    EXPECT_EQ(textlib::CharsetOfLabel(e.name), e.charset) << e.name;
  }
}

}  // namespace
