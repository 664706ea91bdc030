// Text decoded twice, repaired where a reader reads it: which places of a page
// are repaired, how the repair is written in the page's own encoding, and how
// the batch repairs before it converts.
#include <gtest/gtest.h>

#include <string>

#include "convert/batch.h"
#include "convert/page/double_decoded.h"
#include "convert/page/page_text.h"
#include "convert/page/transcode.h"
#include "platform/utf8.h"
#include "tests/support/recode_once.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::Charset;
using convert::PageKind;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// utf8 in charset.
std::string In(Charset charset, const std::string& utf8) {
  if (charset == Charset::kUtf8) return utf8;
  const convert::Transcoded out =
      convert::Transcode(utf8, Charset::kUtf8, charset, PageKind::kHtml);
  EXPECT_EQ(out.failure, convert::TranscodeFailure::kNone);
  return out.text;
}

// utf8's UTF-8 bytes read as misread, as UTF-8: the text decoded twice.
std::string Misread(const std::string& utf8, Charset misread) {
  std::string out;
  for (const char32_t c : convert::DecodedText(utf8, misread)) platform::AppendUtf8(out, c);
  return out;
}

const std::string kClean = "Привет, мир";
const std::string kDamaged = Misread(kClean, Charset::kWindows1251);  // "РџСЂРёРІРµС‚, РјРёСЂ"

// Where a reader reads text the run is repaired; code, addresses and
// comments keep it, byte for byte.
TEST(DoubleDecoded, RepairedInReadTextOnly) {
  ASSERT_EQ(kDamaged, "РџСЂРёРІРµС‚, РјРёСЂ");
  struct Case {
    const char* name;
    std::string before;  // X stands for the damaged run
    PageKind kind;
    bool repaired;
  };
  const Case cases[] = {
      {"text", "<p>X!</p>", PageKind::kHtml, true},
      {"title", "<title>X</title>", PageKind::kHtml, true},
      {"textarea", "<textarea>X</textarea>", PageKind::kHtml, true},
      {"text after a comment", "<!-- x --><b>X</b>", PageKind::kHtml, true},
      {"plain text page", "X\r\n", PageKind::kPlain, true},
      {"attribute value", "<img alt=\"X\">", PageKind::kHtml, false},
      {"link", "<a href='X.htm'>a</a>", PageKind::kHtml, false},
      {"unquoted value", "<img alt=X>", PageKind::kHtml, false},
      {"script", "<script>var s = \"X\";</script>", PageKind::kHtml, false},
      {"style", "<style>p:after { content: \"X\" }</style>", PageKind::kHtml, false},
      {"comment", "<!-- X -->", PageKind::kHtml, false},
      {"doctype", "<!DOCTYPE X>", PageKind::kHtml, false},
      {"style sheet", "p:after { content: \"X\" }", PageKind::kCss, false},
      {"script file", "var s = \"X\";", PageKind::kScript, false},
  };
  for (const Case& c : cases) {
    std::string page = c.before;
    page.replace(page.find('X'), 1, kDamaged);
    std::string want = c.before;
    want.replace(want.find('X'), 1, kClean);
    const convert::RepairedText repaired =
        convert::RepairDoubleDecoded(page, Charset::kUtf8, c.kind);
    EXPECT_EQ(convert::ReadDoubleDecodedRuns(page, Charset::kUtf8, c.kind).size(),
              c.repaired ? 1u : 0u)
        << c.name;
    EXPECT_EQ(repaired.runs, c.repaired ? 1u : 0u) << c.name;
    EXPECT_EQ(c.repaired ? repaired.text : page, c.repaired ? want : page) << c.name;
    if (!c.repaired) {
      EXPECT_TRUE(repaired.text.empty()) << c.name;
    }
  }
}

// Bytes around the runs stay as they were, even those that are no UTF-8 at
// all, and a byte-order mark.
TEST(DoubleDecoded, EveryOtherByteIsKept) {
  const std::string page =
      "\xEF\xBB\xBF<p>\xFF\xC3 " + kDamaged + "</p>\r\n<p>\xE2\x80</p><p>" + kDamaged + "</p>";
  const convert::RepairedText repaired =
      convert::RepairDoubleDecoded(page, Charset::kUtf8, PageKind::kHtml);
  EXPECT_EQ(repaired.runs, 2u);
  EXPECT_EQ(repaired.text,
            "\xEF\xBB\xBF<p>\xFF\xC3 " + kClean + "</p>\r\n<p>\xE2\x80</p><p>" + kClean + "</p>");
}

// In an 8-bit page the repair is written in the page's encoding; what it
// lacks becomes a reference, and where none is read (plain text) the run is
// left as it was.
TEST(DoubleDecoded, WrittenInThePagesOwnEncoding) {
  const std::string clean = "Дома «девятнадцатого века» — и торговые ряды";
  // UTF-8 text that a KOI8-R editor took for its own: its bytes stand as they were.
  const std::string page =
      In(Charset::kKoi8r, "<p>Наш город стоит на реке.</p><p>") + clean + "</p>";
  const convert::RepairedText html =
      convert::RepairDoubleDecoded(page, Charset::kKoi8r, PageKind::kHtml);
  EXPECT_EQ(html.runs, 1u);
  EXPECT_EQ(html.references, 3u);
  EXPECT_EQ(html.text, In(Charset::kKoi8r,
                          "<p>Наш город стоит на реке.</p><p>Дома &#171;девятнадцатого "
                          "века&#187; &#8212; и торговые ряды</p>"));

  const convert::RepairedText plain =
      convert::RepairDoubleDecoded(page, Charset::kKoi8r, PageKind::kPlain);
  EXPECT_EQ(plain.runs, 0u);
  EXPECT_TRUE(plain.text.empty());
}

class RepairBatch : public ::testing::Test {
 protected:
  convert::RunOptions Repairing(Charset target) {
    convert::RunOptions settings;
    settings.target = target;
    settings.repair = true;
    return settings;
  }
  TempDir dir;
};

// A page converted after its repair goes through its characters, so that a
// repaired sign its own encoding lacks reaches the target as it is.
TEST_F(RepairBatch, RepairsThenConverts) {
  const std::string body =
      "<p>Наш город стоит на берегу широкой реки. Летом по ней ходят пароходы, а зимой "
      "по льду ездят на санях.</p>\r\n<p>";
  const std::string damaged_part = "Дома «девятнадцатого века» — и торговые ряды";
  WriteFile(dir / "koi.htm",
            In(Charset::kKoi8r, "<meta charset=koi8-r>\r\n" + body) + damaged_part + "</p>\r\n");
  const convert::RecodeResult result =
      testing_support::RecodeFile(dir / "koi.htm", Repairing(Charset::kWindows1251));
  EXPECT_EQ(result.outcome, convert::Outcome::kConverted);
  EXPECT_EQ(result.repaired, 1u);
  EXPECT_EQ(result.references, 0u);
  EXPECT_EQ(ReadFile(dir / "koi.htm"),
            In(Charset::kWindows1251,
               "<meta charset=WINDOWS-1251>\r\n" + body + damaged_part + "</p>\r\n"));

  // Without the option the same page converts its damage along.
  WriteFile(dir / "again.htm",
            In(Charset::kKoi8r, "<meta charset=koi8-r>\r\n" + body) + damaged_part + "</p>\r\n");
  convert::RunOptions plain = Repairing(Charset::kWindows1251);
  plain.repair = false;
  EXPECT_EQ(testing_support::RecodeFile(dir / "again.htm", plain).repaired, 0u);
  EXPECT_EQ(ReadFile(dir / "again.htm").find(In(Charset::kWindows1251, damaged_part)),
            std::string::npos);
}

// A page already in the target is repaired in place; one with nothing to
// repair and nothing else to do is not written at all.
TEST_F(RepairBatch, InTheTargetAlreadyOrClean) {
  const std::string page =
      "<meta charset=utf-8>\r\n<p>Чистый текст.</p>\r\n<p>" + kDamaged + "</p>\r\n";
  WriteFile(dir / "utf.htm", page);
  const convert::RecodeResult repaired =
      testing_support::RecodeFile(dir / "utf.htm", Repairing(Charset::kUtf8));
  EXPECT_EQ(repaired.outcome, convert::Outcome::kSaved);
  EXPECT_EQ(repaired.repaired, 1u);
  EXPECT_EQ(ReadFile(dir / "utf.htm"),
            "<meta charset=utf-8>\r\n<p>Чистый текст.</p>\r\n<p>" + kClean + "</p>\r\n");

  const convert::RecodeResult again =
      testing_support::RecodeFile(dir / "utf.htm", Repairing(Charset::kUtf8));
  EXPECT_EQ(again.outcome, convert::Outcome::kAlreadyRight);
  EXPECT_EQ(again.repaired, 0u);
}

// Kept in its own encoding, a page is written only for a repair: a clean
// one keeps even its line breaks.
TEST_F(RepairBatch, KeptInItsEncoding) {
  convert::RunOptions keep = Repairing(Charset::kUtf8);
  keep.target.reset();
  const std::string clean = In(Charset::kKoi8r, "<meta charset=koi8-r>\n<p>Чистый текст.</p>\n");
  WriteFile(dir / "clean.htm", clean);
  EXPECT_EQ(testing_support::RecodeFile(dir / "clean.htm", keep).outcome,
            convert::Outcome::kAlreadyRight);
  EXPECT_EQ(ReadFile(dir / "clean.htm"), clean);

  const std::string head = In(Charset::kKoi8r,
                              "<meta charset=koi8-r>\n<p>Наш город стоит на "
                              "берегу широкой реки.</p>\n<p>");
  WriteFile(dir / "damaged.htm", head + "Привет, мир</p>\n");
  const convert::RecodeResult result = testing_support::RecodeFile(dir / "damaged.htm", keep);
  EXPECT_EQ(result.outcome, convert::Outcome::kSaved);
  EXPECT_EQ(result.repaired, 1u);
  EXPECT_FALSE(result.undeclared);
  std::string want = head + In(Charset::kKoi8r, kClean) + "</p>\n";
  EXPECT_EQ(ReadFile(dir / "damaged.htm"), convert::NormalizeLineBreaks(want));
}

// A page converted from what it declares is repaired as the conversion reads
// it; kept in its encoding, it is read as its bytes read, whatever it
// declares, so that it never becomes a mix of two encodings.
TEST_F(RepairBatch, ReadAsTheConversionReadsIt) {
  // UTF-8 declared as Windows-1251: read as declared, all its text is damaged.
  const std::string text = "Наш город стоит на берегу широкой реки. Летом по ней ходят пароходы.";
  const std::string page = "<meta charset=windows-1251>\r\n<p>" + text + "</p>\r\n";
  WriteFile(dir / "lies.htm", page);
  convert::RunOptions keep = Repairing(Charset::kUtf8);
  keep.target.reset();
  EXPECT_EQ(testing_support::RecodeFile(dir / "lies.htm", keep).outcome,
            convert::Outcome::kAlreadyRight);
  EXPECT_EQ(ReadFile(dir / "lies.htm"), page);

  const convert::RecodeResult converted =
      testing_support::RecodeFile(dir / "lies.htm", Repairing(Charset::kKoi8r));
  EXPECT_EQ(converted.outcome, convert::Outcome::kConverted);
  EXPECT_EQ(converted.repaired, 1u);
  EXPECT_EQ(ReadFile(dir / "lies.htm"),
            In(Charset::kKoi8r, "<meta charset=KOI8-R>\r\n<p>" + text + "</p>\r\n"));
}

// A page whose conversion fails after its repair is given back as loaded.
TEST_F(RepairBatch, AFailedConversionLeavesThePageAsLoaded) {
  const std::string page = "Чистый текст, и ŭ.\r\n" + kDamaged + "\r\n";
  WriteFile(dir / "note.txt", page);
  convert::RunOptions settings = Repairing(Charset::kWindows1251);
  settings.detect = true;
  convert::Document doc;
  ASSERT_EQ(convert::LoadPage(dir / "note.txt", doc), convert::SkipReason::kNone);
  const convert::PreparedSave prepared = convert::PrepareSave(dir / "note.txt", settings, doc);
  EXPECT_EQ(prepared.result.outcome, convert::Outcome::kSkipped);
  EXPECT_EQ(prepared.result.reason, convert::SkipReason::kNoEscapeFits);
  EXPECT_EQ(doc.Text(), page);
  EXPECT_EQ(ReadFile(dir / "note.txt"), page);
}

}  // namespace
