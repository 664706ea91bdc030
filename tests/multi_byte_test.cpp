// The multi-byte encodings: text written by glibc's iconv reads back the same
// through ICU, bytes that are no character read as U+FFFD, and a page
// declaring one converts into UTF-8 and into an 8-bit target with references;
// a UTF-16 page, marked so by its byte-order mark, too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "convert/batch.h"
#include "convert/page/document.h"
#include "tests/support/iconv_text.h"
#include "tests/support/temp_dir.h"
#include "textlib/encodings.h"
#include "textlib/multi_byte.h"

namespace {

using textlib::Charset;

// UTF-8 text in glibc's encoding `to`; fails the test where iconv cannot.
std::string IconvEncode(const std::string& utf8, const char* to) {
  const std::optional<std::string> out = testing_support::Iconv(utf8, "UTF-8", to);
  if (!out) ADD_FAILURE() << "iconv cannot write it in " << to;
  return out.value_or("");
}

struct Language {
  Charset charset;
  const char* iconv_name;
  const char* text;  // UTF-8
};

// Text of each language in the encodings its pages come in.
const std::vector<Language>& Languages() {
  static const std::vector<Language> kLanguages = {
      {Charset::kGbk, "GBK", "打开文件时出错：权限不够。"},
      {Charset::kGb18030, "GB18030", "打开文件时出错：权限不够。𠀀"},
      {Charset::kBig5, "BIG5", "無法開啟檔案：權限不足。"},
      {Charset::kShiftJis, "CP932", "ファイルを開けません：アクセスが拒否されました。"},
      {Charset::kEucJp, "EUC-JP", "ファイルを開けません：アクセスが拒否されました。"},
      {Charset::kIso2022Jp, "ISO-2022-JP", "ファイルを開けません：アクセスが拒否されました。"},
      {Charset::kEucKr, "CP949", "파일을 열 수 없습니다: 권한이 거부되었습니다."},
      {Charset::kUtf16Le, "UTF-16LE", "Ζ Ж 中 😀"},
      {Charset::kUtf16Be, "UTF-16BE", "Ζ Ж 中 😀"},
  };
  return kLanguages;
}

TEST(MultiByte, ReadsWhatIconvWrote) {
  for (const Language& l : Languages()) {
    const std::string text = std::string("<p title=\"x\">") + l.text + "</p>\r\n";
    std::string utf8;
    EXPECT_EQ(textlib::DecodeToUtf8(l.charset, IconvEncode(text, l.iconv_name), utf8), 0u)
        << l.iconv_name;
    EXPECT_EQ(utf8, text) << l.iconv_name;
  }
}

TEST(MultiByte, BytesThatAreNoCharacterReadAsReplacement) {
  const struct {
    Charset charset;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      // A Shift_JIS lead byte before ASCII: the ASCII byte stays itself.
      {Charset::kShiftJis, "a\x81<b", "a\uFFFD<b"},
      // EUC-KR, cut short at the end.
      {Charset::kEucKr, "\xC7\xD1\xB1", "\uD55C\uFFFD"},
      // 0xFF leads nothing in gb18030; 0x80 alone is the euro sign, as in
      // Windows and browsers.
      {Charset::kGbk,
       "x\xFF"
       "y\x80",
       "x\uFFFDy\u20AC"},
      // A lone high surrogate in UTF-16LE.
      {Charset::kUtf16Le,
       std::string("\x00\xD8"
                   "a\x00",
                   4),
       "\uFFFDa"},
  };
  for (const auto& c : cases) {
    std::string utf8;
    EXPECT_GE(textlib::DecodeToUtf8(c.charset, c.bytes, utf8), 1u);
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(MultiByte, MarksFollowTheCharactersTheyStandBefore) {
  const std::string page = IconvEncode("中<meta charset=gbk>文", "GBK");
  // Before the "<", at the label's two ends, and at the end.
  std::vector<std::size_t> marks = {2, 15, 18, page.size()};
  std::string utf8;
  textlib::DecodeToUtf8(Charset::kGbk, page, utf8, marks);
  EXPECT_EQ(utf8, "中<meta charset=gbk>文");
  EXPECT_EQ(marks, (std::vector<std::size_t>{3, 16, 19, utf8.size()}));
}

TEST(MultiByte, ADeclaredPageConvertsIntoUtf8AndIntoAnEightBitTarget) {
  for (const Language& l : Languages()) {
    if (l.charset == Charset::kUtf16Le || l.charset == Charset::kUtf16Be) continue;
    const std::string label(textlib::EncodingOf(l.charset).labels.front());
    const std::string utf8 = std::string("<meta charset=\"") + label + "\"><p>" + l.text + "</p>";
    const std::string page = IconvEncode(utf8, l.iconv_name);
    for (const Charset target : {Charset::kUtf8, Charset::kWindows1251}) {
      convert::Document doc;
      doc.Load(page);
      ASSERT_EQ(doc.DetectCharset(), l.charset) << label;
      convert::RunOptions settings;
      settings.target = target;
      settings.by_declaration = true;  // the detector may read a short text otherwise
      const convert::RecodeResult result = convert::ConvertLoaded("a.htm", settings, doc);
      EXPECT_EQ(result.outcome, convert::Outcome::kConverted) << label;
      if (target == Charset::kUtf8) {
        EXPECT_EQ(doc.Text(), std::string("<meta charset=\"UTF-8\"><p>") + l.text + "</p>");
        EXPECT_EQ(result.references, 0u);
      } else {
        // Every character beyond ASCII as a reference, the ASCII as it was.
        EXPECT_EQ(doc.Text().rfind("<meta charset=\"WINDOWS-1251\"><p>&#", 0), 0u) << doc.Text();
        EXPECT_GT(result.references, 5u);
        for (const char c : doc.Text()) EXPECT_EQ(c & 0x80, 0) << label;
      }
    }
  }
}

// A UTF-16 page holds zero bytes: its byte-order mark tells it from a file
// that is no page. It is read from its mark whatever its <meta> says, and its
// declarations are found once it is decoded.
TEST(MultiByte, AUtf16PageWithItsMarkConvertsIntoUtf8AndIntoAnEightBitTarget) {
  const std::string text = "<meta charset=\"utf-16\"><p>\r\nΖ Ж 中 😀</p>";
  const testing_support::TempDir dir;
  for (const auto& [charset, iconv_name, mark] :
       {std::tuple{Charset::kUtf16Le, "UTF-16LE", "\xFF\xFE"},
        std::tuple{Charset::kUtf16Be, "UTF-16BE", "\xFE\xFF"}}) {
    const std::string page = mark + IconvEncode(text, iconv_name);
    for (const Charset target : {Charset::kUtf8, Charset::kWindows1251}) {
      const std::string path = dir / "page.htm";
      testing_support::WriteFile(path, page);
      convert::Document doc;
      ASSERT_EQ(convert::LoadPage(path, doc, nullptr, false, convert::LineBreaks::kKept),
                convert::SkipReason::kNone)
          << iconv_name;
      EXPECT_EQ(doc.DetectCharset(), charset);
      convert::RunOptions settings;
      settings.target = target;
      settings.detect = true;  // the mark stands against the content's reading too
      const convert::RecodeResult result = convert::ConvertLoaded(path, settings, doc);
      EXPECT_EQ(result.outcome, convert::Outcome::kConverted) << iconv_name;
      EXPECT_EQ(result.read_in, charset);
      if (target == Charset::kUtf8) {
        // The mark becomes UTF-8's: the page reads as UTF-8 in a browser.
        EXPECT_EQ(doc.Text(), "\xEF\xBB\xBF<meta charset=\"UTF-8\"><p>\r\nΖ Ж 中 😀</p>");
      } else {
        EXPECT_EQ(doc.Text(),
                  "<meta charset=\"WINDOWS-1251\"><p>\r\n&#918; \xC6 &#20013; &#128512;</p>");
      }
    }
  }
  // Without a mark, zero bytes still make no page; a U+0000 would end the
  // text, so such a page is left as it is.
  const std::string path = dir / "nul.htm";
  testing_support::WriteFile(path,
                             "\xFF\xFE" + IconvEncode(std::string("<p>a\0b</p>", 11), "UTF-16LE"));
  convert::Document doc;
  ASSERT_EQ(convert::LoadPage(path, doc), convert::SkipReason::kNone);
  const std::string before = doc.Text();
  convert::RunOptions settings;
  settings.target = Charset::kWindows1251;
  const convert::RecodeResult result = convert::ConvertLoaded(path, settings, doc);
  EXPECT_EQ(result.outcome, convert::Outcome::kSkipped);
  EXPECT_EQ(result.reason, convert::SkipReason::kHoldsZeroByte);
  EXPECT_EQ(doc.Text(), before);
  testing_support::WriteFile(path, IconvEncode("<p>Ж</p>", "UTF-16LE"));
  EXPECT_EQ(convert::LoadPage(path, doc), convert::SkipReason::kHoldsZeroByte);
}

}  // namespace
