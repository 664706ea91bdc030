// The conversion's choice of source encoding when the content is trusted, and
// the declaration added to a page that had none.
#include <gtest/gtest.h>

#include <string>

#include "convert/batch.h"
#include "convert/page/charset_meta.h"
#include "convert/page/page_encoding.h"
#include "tests/support/page_reading.h"
#include "tests/support/recode_once.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::Charset;
using testing_support::Encoded;

// Checks how a page's source encoding is chosen from its declaration and its content, how a
// declaration is added or rewritten, and how a batch run joins the two. Many pages wrap one
// Russian sentence, long enough for its encoding to be detected, in a head chosen apart from the
// encoding, so bytes and label can agree or contradict each other. Cases from the tables are each
// loaded into a fresh document. The last test works on a file that is recoded in place and read
// back.
constexpr char kRussian[] =
    "Привет, как дела у всех вас сегодня? Это обычный русский текст для проверки.";

// charset decides the bytes, while head may declare anything; nothing here makes the two match.
std::string PageIn(Charset charset, const std::string& head) {
  return Encoded("<html><head>" + head + "</head><body>" + kRussian + "</body></html>", charset);
}

TEST(CharsetMeta, GoesJustInsideHeadOrAfterWhatMustLead) {
  // A bracket inside a quoted value does not close the head tag, and a header element is not taken
  // for a head. Without a head the declaration goes to the front, but behind a byte-order mark, an
  // XML declaration and a doctype, which have to come first.
  const struct {
    const char* page;
    const char* expected;
  } kCases[] = {
      {"<html><head><title>t</title>", "<html><head><meta charset=\"KOI8-R\"><title>t</title>"},
      {"<HEAD lang='a>b'>x", "<HEAD lang='a>b'><meta charset=\"KOI8-R\">x"},
      {"<header>x</header><head >y", "<header>x</header><head ><meta charset=\"KOI8-R\">y"},
      {"<p>no head", "<meta charset=\"KOI8-R\"><p>no head"},
      {"", "<meta charset=\"KOI8-R\">"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE html>\r\n<p>x",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE html>\r\n<meta charset=\"KOI8-R\"><p>x"},
      {"<head", "<meta charset=\"KOI8-R\"><head"},  // never closed: no tag
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(convert::WithCharsetMeta(c.page, Charset::kKoi8r), c.expected) << c.page;
  }
}

TEST(CharsetMeta, DeclareRewritesWhatIsThereAndAddsOnlyWhenNothingIs) {
  convert::Document declared;
  declared.Load(
      "<meta charset=koi8-r><meta http-equiv=Content-Type content='text/html; charset=cp1251'>");
  // Both declarations are rewritten, not just the first, since one left at the old label would
  // contradict the other. Missing quotes stay missing, and the text around the labels is
  // untouched.
  EXPECT_TRUE(convert::DeclareCharset(declared, Charset::kUtf8));
  EXPECT_EQ(
      declared.Text(),
      "<meta charset=UTF-8><meta http-equiv=Content-Type content='text/html; charset=UTF-8'>");

  convert::Document unknown_label;
  unknown_label.Load("<head><meta charset=x-mac-roman></head>");
  // A label the code does not know must not stand in the way: afterwards the page reads as
  // Windows-1251.
  EXPECT_TRUE(convert::DeclareCharset(unknown_label, Charset::kWindows1251));
  EXPECT_EQ(unknown_label.DetectCharset(), Charset::kWindows1251);

  convert::Document already;
  already.Load("<meta charset=utf-8>");
  // False means there was nothing to change; utf-8 in small letters already names the target.
  EXPECT_FALSE(convert::DeclareCharset(already, Charset::kUtf8));

  // Each kind of file declares its own way, or not at all.
  const struct {
    convert::PageKind kind;
    const char* text;
    // The text expected after declaring KOI8-R. A style sheet gets its rule at the very start, the
    // only place where CSS honours it, and another at-rule there does not count as one. Script and
    // plain text stay as they are, even with a head tag in them.
    const char* declared;
  } kinds[] = {
      {convert::PageKind::kCss, "body {}", "@charset \"KOI8-R\";\r\nbody {}"},
      // A byte-order mark declares UTF-8 already.
      {convert::PageKind::kCss, "\xEF\xBB\xBF@b {}", "\xEF\xBB\xBF@b {}"},
      {convert::PageKind::kCss, "@media print {}", "@charset \"KOI8-R\";\r\n@media print {}"},
      {convert::PageKind::kScript, "var s = '<head>';", "var s = '<head>';"},
      {convert::PageKind::kPlain, "<head> notes", "<head> notes"},
  };
  for (const auto& k : kinds) {
    convert::Document doc;
    doc.SetKind(k.kind);
    doc.Load(k.text);
    // The result is not checked, as it differs by kind; the text below tells whether anything was
    // added.
    convert::DeclareCharset(doc, Charset::kKoi8r);
    EXPECT_EQ(doc.Text(), k.declared) << k.text;
  }
}

TEST(ChooseSource, TheContentDecidesOnlyWhenAskedAndSure) {
  const struct {
    const char* name;
    std::string page;
    // The expected choice with detection off and on. An empty charset means that neither
    // declaration nor content settled it. The flag is set only where the content decided: when it
    // agrees with the label, as in the first case, the declaration still counts as the source. Six
    // letters of KOI8-R under a windows-1251 label are too few to overrule it.
    convert::Source without, with;
  } kCases[] = {
      {"agrees",
       PageIn(Charset::kKoi8r, "<meta charset=koi8-r>"),
       {Charset::kKoi8r, false},
       {Charset::kKoi8r, false}},
      {"contradicts",
       PageIn(Charset::kKoi8r, "<meta charset=windows-1251>"),
       {Charset::kWindows1251, false},
       {Charset::kKoi8r, true}},
      {"utf-8 declared 8-bit",
       PageIn(Charset::kUtf8, "<meta charset=koi8-r>"),
       {Charset::kKoi8r, false},
       {Charset::kUtf8, true}},
      {"undeclared",
       PageIn(Charset::kWindows1251, ""),
       {std::nullopt, false},
       {Charset::kWindows1251, true}},
      {"unknown label",
       PageIn(Charset::kWindows1251, "<meta charset=x-foo>"),
       {std::nullopt, false},
       {Charset::kWindows1251, true}},
      {"ascii undeclared", "<p>plain</p>", {std::nullopt, false}, {std::nullopt, false}},
      {"ascii declared",
       "<meta charset=koi8-r><p>plain</p>",
       {Charset::kKoi8r, false},
       {Charset::kKoi8r, false}},
      {"too few letters",
       Encoded("<meta charset=windows-1251>Привет", Charset::kKoi8r),
       {Charset::kWindows1251, false},
       {Charset::kWindows1251, false}},
  };
  for (const auto& c : kCases) {
    convert::Document doc;
    doc.Load(c.page);
    for (const bool detect : {false, true}) {
      const convert::Source expected = detect ? c.with : c.without;
      const convert::Source got = convert::ChooseSource(doc, detect);
      EXPECT_EQ(got.from, expected.from) << c.name << " detect " << detect;
      EXPECT_EQ(got.by_content, expected.by_content) << c.name << " detect " << detect;
    }
  }
}

TEST(ChooseSource, VerdictsNameEachState) {
  const struct {
    std::string page;
    // A page of ASCII bytes is kAscii even though it declares utf-8, and two Cyrillic letters are
    // too few to tell an encoding by, hence kUnknown.
    convert::Verdict verdict;
  } kCases[] = {
      {PageIn(Charset::kKoi8r, "<meta charset=koi8-r>"), convert::Verdict::kOk},
      {PageIn(Charset::kKoi8r, "<meta charset=utf-8>"), convert::Verdict::kMismatch},
      {PageIn(Charset::kUtf8, ""), convert::Verdict::kUndeclared},
      {"<meta charset=utf-8>plain", convert::Verdict::kAscii},
      {Encoded("<p>Да</p>", Charset::kKoi8r), convert::Verdict::kUnknown},
  };
  for (const auto& c : kCases) {
    convert::Document doc;
    doc.Load(c.page);
    EXPECT_EQ(convert::VerdictOf(convert::EncodingOfPage(doc)), c.verdict) << c.page;
  }
}

// A page already in the target whose declaration lies is not recoded: only
// its declaration is put right.
TEST(DetectingBatch, RepairsTheDeclarationOfAPageAlreadyInTheTarget) {
  testing_support::TempDir dir;
  const std::string path = dir / "page.htm";
  // The bytes are Windows-1251 while the label says KOI8-R.
  const std::string lying = PageIn(Charset::kWindows1251, "<meta charset=koi8-r>");
  testing_support::WriteFile(path, lying);
  convert::RunOptions settings;
  settings.target = Charset::kWindows1251;
  settings.detect = true;
  // Counts as converted although the sentence's bytes stay the same, because the file changed.
  EXPECT_EQ(testing_support::RecodeFile(path, settings).outcome, convert::Outcome::kConverted);
  // The whole file is compared, so a body recoded by the false label would show.
  EXPECT_EQ(testing_support::ReadFile(path),
            PageIn(Charset::kWindows1251, "<meta charset=WINDOWS-1251>"));

  // The first run repaired the file, so the lying page has to be written again.
  testing_support::WriteFile(path, lying);
  settings.detect = false;
  testing_support::RecodeFile(path, settings);
  // With detection off the label is believed and the bytes are taken for KOI8-R, so the result
  // cannot be the repaired page.
  EXPECT_NE(testing_support::ReadFile(path),
            PageIn(Charset::kWindows1251, "<meta charset=WINDOWS-1251>"))
      << "without detection the declaration rules, as before";
}

}  // namespace
