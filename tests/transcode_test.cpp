// Converting a page's characters: each character of interest in each place of
// a page and each direction, what fails, and random pages that must read the
// same afterwards.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "convert/page/transcode.h"
#include "tests/support/byte_diff.h"
#include "tests/support/page_reading.h"
#include "textlib/cnv2.h"

namespace {

using convert::Charset;
using convert::PageKind;
using convert::Transcode;
using convert::TranscodeFailure;

// Supplies the encoding names for iconv_open and for the trace messages. The tests below pass only
// Windows-1251, KOI8-R and UTF-8.
const char* IconvName(Charset charset) {
  switch (charset) {
    case Charset::kWindows1251:
      return "CP1251";
    case Charset::kKoi8r:
      return "KOI8-R";
    case Charset::kUtf8:
      return "UTF-8";
    case Charset::kIbm866:
      return "IBM866";
    case Charset::kIso88595:
      return "ISO-8859-5";
    case Charset::kMacCyrillic:
      return "MAC-CYRILLIC";
    case Charset::kKoi8u:
      return "KOI8-U";
    default:
      return "";
  }
}

// UTF-8 text in the encoding by glibc's iconv, or nullopt when it lacks a
// character.
std::optional<std::string> IconvEncode(const std::string& utf8, Charset to) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open(IconvName(to), "UTF-8");
  // The result in the encodings used here is never longer than the UTF-8 input, so iconv cannot
  // stop for want of room and a failure means a character that did not convert.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in_p = const_cast<char*>(utf8.data());
  char* out_p = out.data();
  std::size_t in_left = utf8.size(), out_left = out.size();
  const std::size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  // One character the target lacks fails the whole string, so a caller gets a complete page or
  // nullopt, never the part converted before it.
  if (done == static_cast<std::size_t>(-1)) return std::nullopt;
  // out_left counts the unused bytes. For "<p>я</p>" the input is 9 bytes and the buffer 40;
  // KOI8-R takes 8, 32 are left, and the string shrinks to 8.
  out.resize(out.size() - out_left);
  return out;
}

// The format must consume exactly one unsigned value. The longest result here is a style escape of
// seven characters, well within the buffer.
std::string Hex(const char* format, unsigned value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// The escape a reader resolves to code_point in each kind of place.
struct Place {
  const char* name;
  // The markup on either side is ASCII, so whether a page fits an encoding depends only on the
  // character put between the two.
  const char* before;
  const char* after;
  std::string (*escape)(char32_t);
};
// The number is decimal: U+2014 gives &#8212;.
std::string ReferenceFor(char32_t c) {
  return "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
}
// Script escapes hold four hex digits, so a character above U+FFFF becomes a surrogate pair. For
// U+1F600, v is 0xF600; its upper bits give 0xD83D and its low ten bits, 0x200, give 0xDE00.
std::string ScriptEscapeFor(char32_t c) {
  if (c < 0x10000) return Hex("\\u%04X", static_cast<unsigned>(c));
  const unsigned v = static_cast<unsigned>(c) - 0x10000;
  return Hex("\\u%04X", 0xD800 + (v >> 10)) + Hex("\\u%04X", 0xDC00 + (v & 0x3FF));
}
// Six digits are the most a CSS escape can have, so the escape ends by itself even when a hex
// digit follows it: U+00AB gives \0000AB.
std::string StyleEscapeFor(char32_t c) {
  return Hex("\\%06X", static_cast<unsigned>(c));
}
// Character references are not resolved inside script and style elements, which is why those two
// places pair with escapes of their own.
const Place kPlaces[] = {
    {"text", "<p>", "</p>", ReferenceFor},
    {"attribute", "<p title=\"", "\">", ReferenceFor},
    {"script", "<script>s='", "';</script>", ScriptEscapeFor},
    {"style", "<style>p:after{content:'", "'}</style>", StyleEscapeFor},
};

// Takes iconv as the judge of what each encoding can hold. Where the target has the character, the
// page must equal iconv's conversion; where it lacks it, the page must carry the escape that fits
// the place.
TEST(TranscodeCharacters, EachCharacterInEachPlaceAndDirection) {
  const struct {
    const char* name;
    const char* utf8;
    // Must name the same character as utf8, since the expected escape is built from this value and
    // the page from the other.
    char32_t code_point;
  } characters[] = {
      {"А", "А", 0x410},
      {"я", "я", 0x44F},
      {"Ё", "Ё", 0x401},
      {"ё", "ё", 0x451},
      {"«", "«", 0xAB},
      {"»", "»", 0xBB},
      {"—", "—", 0x2014},
      {"–", "–", 0x2013},
      {"„", "„", 0x201E},
      {"“", "“", 0x201C},
      {"…", "…", 0x2026},
      {"№", "№", 0x2116},
      {"©", "©", 0xA9},
      {"°", "°", 0xB0},
      {"±", "±", 0xB1},
      {"·", "·", 0xB7},
      {"€", "€", 0x20AC},
      {"™", "™", 0x2122},
      {"no-break space", "\u00A0", 0xA0},
      {"і", "і", 0x456},
      {"═", "═", 0x2550},
      {"╔", "╔", 0x2554},
      {"─", "─", 0x2500},
      {"≈", "≈", 0x2248},
      {"≤", "≤", 0x2264},
      {"⌠", "⌠", 0x2320},
      {"■", "■", 0x25A0},
      {"√", "√", 0x221A},
      {"²", "²", 0xB2},
      {"÷", "÷", 0xF7},
      {"😀", "😀", 0x1F600},
      {"中", "中", 0x4E2D},
  };
  const Charset all[] = {Charset::kWindows1251, Charset::kKoi8r, Charset::kUtf8};
  int checked = 0;
  for (const auto& ch : characters) {
    for (const Place& place : kPlaces) {
      const std::string page = std::string(place.before) + ch.utf8 + place.after;
      for (Charset from : all) {
        const auto source = IconvEncode(page, from);
        // Only UTF-8 holds every row. The emoji, for one, is tried from UTF-8 alone, while the
        // Cyrillic letters of the Russian alphabet are tried from all three.
        if (!source) continue;  // the source cannot hold it
        for (Charset to : all) {
          if (to == from) continue;
          SCOPED_TRACE(std::string(ch.name) + " in " + place.name + ", " + IconvName(from) +
                       " to " + IconvName(to));
          // Decides the case: a value means no escape is needed, nullopt means exactly one is.
          const auto direct = IconvEncode(page, to);
          // The escaped page is pure ASCII, so the inner IconvEncode has a value for each target
          // and can be dereferenced.
          const std::string want =
              direct
                  ? *direct
                  : *IconvEncode(
                        std::string(place.before) + place.escape(ch.code_point) + place.after, to);
          const auto got = Transcode(*source, from, to, PageKind::kHtml);
          ASSERT_EQ(got.failure, TranscodeFailure::kNone);
          EXPECT_PRED_FORMAT2(testing_support::SameBytes, want, got.text);
          EXPECT_EQ(got.references, direct ? 0u : 1u);
          ++checked;
        }
      }
    }
  }
  // Guards against the skip above hiding most of the work. UTF-8 sources alone give 32 characters
  // x 4 places x 2 targets = 256 checks, so passing 400 needs the single-byte sources to
  // contribute as well.
  EXPECT_GT(checked, 400);
}

// Pages of ASCII and Russian letters come out as the byte maps make them.
TEST(TranscodeCharacters, RussianLettersAsTheByteMapsRecodeThem) {
  std::string windows = "<p class=x>";
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int b = 0xC0; b <= 0xFF; ++b) windows += static_cast<char>(b);
  windows += "\xA8\xB8 \r\n<script>s='\xC0'</script><style>p{x:'\xFF'}</style>";
  std::string koi = windows;
  WinToKoiStr(koi);
  // Both encodings hold each letter on the page, including those inside the script and the style,
  // so nothing may be escaped and the same page must come back on the return trip.
  const auto to_koi = Transcode(windows, Charset::kWindows1251, Charset::kKoi8r, PageKind::kHtml);
  EXPECT_EQ(to_koi.text, koi);
  EXPECT_EQ(to_koi.references, 0u);
  EXPECT_EQ(Transcode(koi, Charset::kKoi8r, Charset::kWindows1251, PageKind::kHtml).text, windows);
}

// The bad UTF-8 covers a lead byte with nothing after it, "/" spelled in two bytes, U+D800, and
// 0x110000, one past the last code point. In the other rows byte 0x97 is an em dash, which KOI8-R
// lacks, put where no escape is resolved: names, xmp content and plain text.
TEST(TranscodeFailures, InvalidUtf8AndPlacesWhereNoEscapeFits) {
  const struct {
    const char* name;
    std::string page;
    Charset from, to;
    PageKind kind;
    TranscodeFailure want;
  } cases[] = {
      {"cut short", "<p>\xD0", Charset::kUtf8, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kInvalidUtf8},
      {"overlong", "<p>\xC0\xAF", Charset::kUtf8, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kInvalidUtf8},
      {"surrogate", "\xED\xA0\x80", Charset::kUtf8, Charset::kWindows1251, PageKind::kHtml,
       TranscodeFailure::kInvalidUtf8},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Charset::kUtf8, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kInvalidUtf8},
      {"Windows-1251 text", "<p>\xC0\xE1\xE2", Charset::kUtf8, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kInvalidUtf8},
      // &#152; would read as a tilde: browsers take &#128;-&#159; as Windows-1252.
      {"byte 0x98 in text", "<p>\x98", Charset::kWindows1251, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kNoEscape},
      {"attribute name", "<p data-\x97=1>", Charset::kWindows1251, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kNoEscape},
      {"tag name", "<p\x97>", Charset::kWindows1251, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kNoEscape},
      {"xmp", "<xmp>\x97</xmp>", Charset::kWindows1251, Charset::kKoi8r, PageKind::kHtml,
       TranscodeFailure::kNoEscape},
      {"plain text", "a \x97 b", Charset::kWindows1251, Charset::kKoi8r, PageKind::kPlain,
       TranscodeFailure::kNoEscape},
  };
  for (const auto& c : cases) {
    const auto got = Transcode(c.page, c.from, c.to, c.kind);
    EXPECT_EQ(got.failure, c.want) << c.name;
    // A failed conversion hands back no partial page, so a caller cannot mistake the converted
    // beginning for a result.
    EXPECT_EQ(got.text, "") << c.name;
  }
  // A plain text file that needs no escape converts.
  EXPECT_EQ(Transcode("a \xE9 b", Charset::kWindows1251, Charset::kKoi8r, PageKind::kPlain).text,
            "a \xCA b");
}

// Compares whole outputs byte for byte, so an escape that reads correctly but is spelled
// differently, or a disturbed neighbour, fails too.
TEST(TranscodeEscapes, FitTheirPlaceExactly) {
  const struct {
    const char* name;
    std::string page;
    Charset from, to;
    PageKind kind;
    std::string want;
  } cases[] = {
      {"byte-order mark dropped", "\xEF\xBB\xBF<p>\xD0\xAF", Charset::kUtf8, Charset::kKoi8r,
       PageKind::kHtml, "<p>\xF1"},
      {"no mark added", "<p>\xDF", Charset::kWindows1251, Charset::kUtf8, PageKind::kHtml,
       "<p>\xD0\xAF"},
      // The page's own backslash already escapes the character.
      {"script backslash", "<script>a='\\\xAB' b='\\\\\xAB'</script>", Charset::kWindows1251,
       Charset::kKoi8r, PageKind::kHtml, "<script>a='\\u00AB' b='\\\\\\u00AB'</script>"},
      // A blank after a style escape belongs to it: the page's own blank stays.
      {"style blank", "<style>p{a:'\xAB b\xBB'}</style>", Charset::kWindows1251, Charset::kKoi8r,
       PageKind::kHtml, "<style>p{a:'\\0000AB  b\\0000BB'}</style>"},
      {"comment", "<!-- \x97 --><p>\x97", Charset::kWindows1251, Charset::kKoi8r, PageKind::kHtml,
       "<!-- &#8212; --><p>&#8212;"},
      {"after the script", "<SCRIPT type=x>'\x97'</Script ><p>\x97", Charset::kWindows1251,
       Charset::kKoi8r, PageKind::kHtml, "<SCRIPT type=x>'\\u2014'</Script ><p>&#8212;"},
      {"unquoted value", "<a title=\x97\x97 b=c>", Charset::kWindows1251, Charset::kKoi8r,
       PageKind::kHtml, "<a title=&#8212;&#8212; b=c>"},
      {"textarea", "<textarea><b>\x97</textarea>", Charset::kWindows1251, Charset::kKoi8r,
       PageKind::kHtml, "<textarea><b>&#8212;</textarea>"},
      {"a less-than sign in text", "a < \x97 <3", Charset::kWindows1251, Charset::kKoi8r,
       PageKind::kHtml, "a < &#8212; <3"},
      {"style sheet", "p:after{content:'\x97'}", Charset::kWindows1251, Charset::kKoi8r,
       PageKind::kCss, "p:after{content:'\\002014'}"},
      {"script file", "s='\x97'", Charset::kWindows1251, Charset::kKoi8r, PageKind::kScript,
       "s='\\u2014'"},
      {"C1 control in a script", "<script>'\x98'</script>", Charset::kWindows1251, Charset::kKoi8r,
       PageKind::kHtml, "<script>'\\u0098'</script>"},
  };
  for (const auto& c : cases) {
    const auto got = Transcode(c.page, c.from, c.to, c.kind);
    EXPECT_EQ(got.failure, TranscodeFailure::kNone) << c.name;
    EXPECT_PRED_FORMAT2(testing_support::SameBytes, c.want, got.text) << c.name;
  }
}

// Random pages of markup, escapes and characters of every encoding read the
// same after conversion in every direction.
TEST(TranscodeProperty, RandomPagesReadTheSame) {
  // Fragments that open, close or half-finish a construct. Joined at random they give unclosed
  // tags, stray quotes, dangling backslashes and unfinished references such as "&#" followed by
  // "1".
  const char* pieces[] = {
      "<p>",      "</p>",      "<a href=", "\"",       "'",       " ",        "=",  ">",
      "<script>", "</script>", "<style>",  "</style>", "<!--",    "-->",      "\\", "&#",
      "1",        "A",         ";",        "\r\n",     "<title>", "</title>", "«",  "—",
      "Я",        "ё",         "═",        "≈",        "№",       "\u00A0",   "😀",  "中",
      "і",        "€",         "<!x",      "u00",      "<?xml ",  "<xmp>"};
  const Charset all[] = {Charset::kWindows1251, Charset::kKoi8r, Charset::kUtf8};
  // The fixed seed makes the generator give the same sequence each run, so a failing page can be
  // met again.
  std::mt19937 random(2014);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  // Zero is included, so the empty page is tried as well.
  std::uniform_int_distribution<int> length(0, 30);
  int converted = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string utf8;
    for (int n = length(random); n > 0; --n) utf8 += pieces[piece(random)];
    for (Charset from : all) {
      // A page with even one piece the source encoding lacks is skipped for that source, but still
      // tried from the others.
      const auto source = IconvEncode(utf8, from);
      if (!source) continue;
      // Must hold a value: the comparison below is between optionals, and two failed readings
      // would otherwise count as equal.
      const auto before = testing_support::ReadPage(*source, from, PageKind::kHtml);
      ASSERT_TRUE(before.has_value());
      for (Charset to : all) {
        if (to == from) continue;
        const auto got = Transcode(*source, from, to, PageKind::kHtml);
        // The source came from iconv and is well formed, so the only failure allowed is a
        // character standing where no escape fits. An invalid UTF-8 verdict fails the test.
        if (got.failure != TranscodeFailure::kNone) {
          ASSERT_EQ(got.failure, TranscodeFailure::kNoEscape) << utf8;
          continue;
        }
        ++converted;
        ASSERT_EQ(testing_support::ReadPage(got.text, to, PageKind::kHtml), before)
            << testing_support::Escaped(utf8) << " from " << IconvName(from) << " to "
            << IconvName(to);
      }
    }
  }
  // Keeps the property from holding merely because conversions were refused. At most 6000 pages x
  // 6 directions = 36000 are possible.
  EXPECT_GT(converted, 10000);
}

}  // namespace
