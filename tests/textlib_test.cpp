// The Cyrillic text library against references written out independently: the
// KOI8-R letter order of RFC 1489 and the Windows-1251 alphabet.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "textlib/cnv2.h"

namespace {

using Map = std::array<unsigned char, 256>;

// Windows-1251 holds а..я at 0xE0..0xFF in alphabetical order, capitals 0x20 lower.
const std::u16string kAlphabet = u"абвгдежзийклмнопрстуфхцчшщъыьэюя";
// KOI8-R holds the small letters at 0xC0..0xDF in this order, capitals 0x20 higher.
const std::u16string kKoiOrder = u"юабцдефгхийклмнопярстужвьызшэщчъ";

Map ReferenceWinToKoi() {
  Map m;
  for (int b = 0; b < 256; ++b) m[b] = static_cast<unsigned char>(b);
  for (std::size_t k = 0; k < kKoiOrder.size(); ++k) {
    const auto a = kAlphabet.find(kKoiOrder[k]);
    m[0xE0 + a] = static_cast<unsigned char>(0xC0 + k);
    m[0xC0 + a] = static_cast<unsigned char>(0xE0 + k);
  }
  // Ё and ё, and the two Windows-1251 bytes that take their freed places.
  m[0xA8] = 0xB3;
  m[0xB8] = 0xA3;
  m[0xB3] = 0xA8;
  m[0xA3] = 0xB8;
  return m;
}

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Recoding, WinToKoiMatchesReferenceForEveryByte) {
  const Map ref = ReferenceWinToKoi();
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(WinToKoiChar(static_cast<unsigned char>(b)), ref[b]) << "byte 0x" << std::hex << b;
  }
}

TEST(Recoding, KoiToWinIsTheInverseForEveryByte) {
  const Map ref = ReferenceWinToKoi();
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(KoiToWinChar(ref[b]), b) << "byte 0x" << std::hex << b;
    EXPECT_EQ(WinToKoiChar(KoiToWinChar(static_cast<unsigned char>(b))), b);
  }
}

TEST(Recoding, TellingRows) {
  struct Row {
    int win, koi;
  };
  // А а Ю ю Я я Ъ ъ Ё ё
  for (Row r : {Row{0xC0, 0xE1},
                {0xE0, 0xC1},
                {0xDE, 0xE0},
                {0xFE, 0xC0},
                {0xDF, 0xF1},
                {0xFF, 0xD1},
                {0xDA, 0xFF},
                {0xFA, 0xDF},
                {0xA8, 0xB3},
                {0xB8, 0xA3}}) {
    EXPECT_EQ(WinToKoiChar(static_cast<unsigned char>(r.win)), r.koi);
    EXPECT_EQ(KoiToWinChar(static_cast<unsigned char>(r.koi)), r.win);
  }
}

TEST(Recoding, StringsRecodeInPlaceAndRoundTrip) {
  // Привет, Ёжик!
  std::string s =
      Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x2C, 0x20, 0xA8, 0xE6, 0xE8, 0xEA, 0x21});
  WinToKoiStr(s);
  EXPECT_EQ(s,
            Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, 0x2C, 0x20, 0xB3, 0xD6, 0xC9, 0xCB, 0x21}));

  for (void (*first)(std::string&) : {&WinToKoiStr, &KoiToWinStr}) {
    std::string all = AllBytes();
    first(all);
    EXPECT_EQ(all.size(), 256u);
    (first == &WinToKoiStr ? KoiToWinStr : WinToKoiStr)(all);
    EXPECT_EQ(all, AllBytes());
  }
  std::string empty;
  WinToKoiStr(empty);
  KoiToWinStr(empty);
  EXPECT_TRUE(empty.empty());
}

// Each small letter and its capital, written out: Latin, then the Russian
// alphabet with ё.
const std::u16string kSmall = u"abcdefghijklmnopqrstuvwxyzабвгдежзийклмнопрстуфхцчшщъыьэюяё";
const std::u16string kCapital = u"ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁ";
// Windows-1251 holds А..Я at 0xC0..0xDF in alphabetical order.
const std::u16string kCapitalAlphabet = u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";

// The Windows-1251 byte of a letter of kSmall or kCapital.
int Win1251Of(char16_t letter) {
  if (letter < 0x80) return letter;
  if (letter == u'ё') return 0xB8;
  if (letter == u'Ё') return 0xA8;
  const auto small = kAlphabet.find(letter);
  if (small != std::u16string::npos) return 0xE0 + static_cast<int>(small);
  return 0xC0 + static_cast<int>(kCapitalAlphabet.find(letter));
}

TEST(CaseMaps, EveryByte) {
  std::array<int, 256> want_up{};
  std::array<int, 256> want_lo{};
  for (int b = 0; b < 256; ++b) want_up[b] = want_lo[b] = b;
  ASSERT_EQ(kSmall.size(), kCapital.size());
  for (std::size_t k = 0; k < kSmall.size(); ++k) {
    want_up[Win1251Of(kSmall[k])] = Win1251Of(kCapital[k]);
    want_lo[Win1251Of(kCapital[k])] = Win1251Of(kSmall[k]);
  }
  for (int b = 0; b < 256; ++b) {
    char up = static_cast<char>(b);
    char lo = static_cast<char>(b);
    UpCaseChar(up);
    LoCaseChar(lo);
    EXPECT_EQ(static_cast<unsigned char>(up), want_up[b]) << "byte 0x" << std::hex << b;
    EXPECT_EQ(static_cast<unsigned char>(lo), want_lo[b]) << "byte 0x" << std::hex << b;
    // Either map applied twice changes nothing more than once.
    char up2 = up, lo2 = lo;
    UpCaseChar(up2);
    LoCaseChar(lo2);
    EXPECT_EQ(up2, up);
    EXPECT_EQ(lo2, lo);
  }
}

TEST(CaseMaps, Strings) {
  // ёлка Qwerty -> ЁЛКА QWERTY
  std::string s = Bytes({0xB8, 0xEB, 0xEA, 0xE0, 0x20, 0x51, 0x77, 0x65, 0x72, 0x74, 0x79});
  UpCaseStr(s);
  EXPECT_EQ(s, Bytes({0xA8, 0xCB, 0xCA, 0xC0, 0x20, 0x51, 0x57, 0x45, 0x52, 0x54, 0x59}));
  LoCaseStr(s);
  EXPECT_EQ(s, Bytes({0xB8, 0xEB, 0xEA, 0xE0, 0x20, 0x71, 0x77, 0x65, 0x72, 0x74, 0x79}));
  std::string empty;
  UpCaseStr(empty);
  LoCaseStr(empty);
  EXPECT_TRUE(empty.empty());
}

struct TrimCase {
  const char* name;
  void (*trim)(std::string&);
  std::string in, out;
};

TEST(Trims, Cases) {
  const TrimCase cases[] = {
      {"right, empty", TrimRightSpaces, "", ""},
      {"left, empty", TrimLeftSpaces, "", ""},
      {"both, empty", TrimSpaces, "", ""},
      {"right, blanks only", TrimRightSpaces, "   ", ""},
      {"left, blanks only", TrimLeftSpaces, "   ", ""},
      {"both, blanks only", TrimSpaces, "   ", ""},
      {"inner blanks stay", TrimSpaces, "  a b  ", "a b"},
      {"tab stops right trim", TrimRightSpaces, "a\t  ", "a\t"},
      {"tab stops left trim", TrimLeftSpaces, "\t a", "\t a"},
      {"no-break space stays", TrimSpaces, "\xA0 a \xA0", "\xA0 a \xA0"},
      {"CR stops", TrimSpaces, " \r a", "\r a"},
  };
  for (const TrimCase& c : cases) {
    std::string s = c.in;
    c.trim(s);
    EXPECT_EQ(s, c.out) << c.name;
  }
}

}  // namespace
