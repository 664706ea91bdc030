// Pages in other alphabets, built from real translations (data/other_alphabets,
// one file per language) in each encoding their pages come in, declared and
// undeclared, and in UTF-8: converting by content never makes one read
// otherwise, and a declared one converts into UTF-8 and into Windows-1251
// reading the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check_run.h"
#include "cli/command_line.h"
#include "convert/batch.h"
#include "convert/page/document.h"
#include "convert/page/page_encoding.h"
#include "support/iconv_text.h"
#include "support/page_reading.h"
#include "support/temp_dir.h"
#include "textlib/encodings.h"

namespace {

using testing_support::Iconv;

namespace fs = std::filesystem;
using convert::Charset;

// Makes pages in many encodings out of paragraph files, puts them through the conversion and the
// encoding check, and compares what a reader would see before and after. The language table feeds
// the sample builder, which writes each page in UTF-8, has iconv encode it, and records the true
// charset and whether the page declares it. One function reduces page bytes to readable text
// without meta tags and serves both sides of the comparison, so only real changes in the reading
// show. The last test checks two files on disk and compares the printed lines word for word.
struct PageEncoding {
  const char* iconv_name;
  const char* label;  // as the page declares it
  Charset charset;
};

// One data file, named without its .txt, and the encodings its pages are made in.
struct Language {
  const char* file;
  std::vector<PageEncoding> encodings;
};

// The charset of an entry is what the code must report for the label, not always its namesake:
// iso-8859-1 stands for Windows-1252, as in browsers. Czech spells ISO-8859-2 in capitals, so a
// label has to be recognized whatever its case.
const std::vector<Language>& Languages() {
  static const std::vector<Language> kLanguages = {
      {"fr",
       {{"CP1252", "windows-1252", Charset::kWindows1252},
        {"ISO-8859-15", "iso-8859-15", Charset::kIso885915}}},
      {"de",
       {{"CP1252", "windows-1252", Charset::kWindows1252},
        {"ISO-8859-1", "iso-8859-1", Charset::kWindows1252}}},
      {"pl",
       {{"ISO-8859-2", "iso-8859-2", Charset::kIso88592},
        {"CP1250", "windows-1250", Charset::kWindows1250}}},
      {"cs",
       {{"CP1250", "windows-1250", Charset::kWindows1250},
        {"ISO-8859-2", "ISO-8859-2", Charset::kIso88592}}},
      {"tr", {{"CP1254", "windows-1254", Charset::kWindows1254}}},
      {"el",
       {{"ISO-8859-7", "iso-8859-7", Charset::kIso88597},
        {"CP1253", "windows-1253", Charset::kWindows1253}}},
      {"he", {{"CP1255", "windows-1255", Charset::kWindows1255}}},
      {"ar", {{"CP1256", "windows-1256", Charset::kWindows1256}}},
      {"th", {{"CP874", "windows-874", Charset::kWindows874}}},
      {"zh_CN", {{"GBK", "gbk", Charset::kGbk}, {"GB18030", "gb18030", Charset::kGb18030}}},
      {"zh_TW", {{"BIG5", "big5", Charset::kBig5}}},
      {"ja",
       {{"CP932", "shift_jis", Charset::kShiftJis},
        {"EUC-JP", "euc-jp", Charset::kEucJp},
        {"ISO-2022-JP", "iso-2022-jp", Charset::kIso2022Jp}}},
      {"ko", {{"CP949", "euc-kr", Charset::kEucKr}}},
  };
  return kLanguages;
}

// Empty lines are dropped. A missing file gives an empty list, which callers must rule out before
// PageText, where the list's size is a divisor.
std::vector<std::string> Paragraphs(const char* file) {
  std::ifstream in(fs::path(TEST_DATA_DIR) / "other_alphabets" / (std::string(file) + ".txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Quotes are left alone, so the result fits between tags but not inside a quoted attribute value.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// A page of the paragraphs from first on (count of them), in UTF-8, declaring
// label when it is not empty.
std::string PageText(const std::vector<std::string>& paragraphs, std::size_t first,
                     std::size_t count, const std::string& label) {
  // CR LF breaks, as the batch loads every page.
  std::string page = "<!DOCTYPE html>\r\n<html><head>";
  if (!label.empty()) page += "<meta charset=\"" + label + "\">";
  // Indexes wrap round the list, so first may lie beyond its end: with 25 paragraphs and first 60,
  // the title is paragraph 10 and the body goes on from there.
  page +=
      "<title>" + Escaped(paragraphs[first % paragraphs.size()]) + "</title></head>\r\n<body>\r\n";
  for (std::size_t k = 0; k < count; ++k) {
    page += "<p title=\"" + std::to_string(k) + "\">" +
            Escaped(paragraphs[(first + k) % paragraphs.size()]) + "</p>\r\n";
  }
  return page + "</body></html>\r\n";
}

// What a reader sees of the page, its <meta> declarations left out: the one
// thing a conversion changes on purpose.
std::u32string Reading(const std::string& bytes, Charset charset) {
  std::string utf8 = bytes;
  Charset read_as = charset;
  // Charsets that name a decoder are turned into UTF-8 here first; the others go to ReadPage as
  // they are.
  if (!textlib::EncodingOf(charset).decoder.empty()) {
    // Decoded by iconv, not by the code under test.
    const char* name = charset == Charset::kShiftJis    ? "CP932"
                       : charset == Charset::kEucKr     ? "CP949"
                       : charset == Charset::kBig5      ? "BIG5"
                       : charset == Charset::kEucJp     ? "EUC-JP"
                       : charset == Charset::kIso2022Jp ? "ISO-2022-JP"
                                                        : "GB18030";
    // GBK has no branch of its own and falls to GB18030, which contains it.
    utf8 = Iconv(bytes, name, "UTF-8").value_or("(not valid)");
    // The bytes are UTF-8 now, whatever the page still declares, so ReadPage must be told so.
    read_as = Charset::kUtf8;
  }
  std::u32string text =
      testing_support::ReadPage(utf8, read_as, convert::PageKind::kHtml).value_or(U"(not valid)");
  // Each pass removes one tag up to its closing bracket. In "a<meta x>b" the tag starts at 1 and
  // closes at 8, so 8 characters go and "ab" is left. If no bracket follows, find gives npos, the
  // sum wraps to 0, and the huge count erases the rest of the text.
  for (std::size_t at; (at = text.find(U"<meta")) != std::u32string::npos;) {
    text.erase(at, text.find(U'>', at) + 1 - at);
  }
  return text;
}

// truth is the encoding the bytes are really in, also when the page does not declare it.
struct Sample {
  std::string name;
  std::string bytes;
  Charset truth;
  bool declared;
};

// Every language in every encoding, declared and undeclared, short and long,
// and in UTF-8.
std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (const Language& language : Languages()) {
    const std::vector<std::string> paragraphs = Paragraphs(language.file);
    // Twenty paragraphs are needed for the longest page to repeat none.
    EXPECT_GE(paragraphs.size(), 20u) << language.file;
    // PageText would divide by zero on an empty list.
    if (paragraphs.empty()) continue;
    for (const std::size_t count : {1u, 4u, 20u}) {
      for (const bool declared : {true, false}) {
        // Starts at 3, 12 and 60 for the three lengths, so that they do not all open with the same
        // paragraph in a long enough file.
        const std::size_t first = count * 3;
        for (const PageEncoding& e : language.encodings) {
          const std::optional<std::string> bytes = Iconv(
              PageText(paragraphs, first, count, declared ? e.label : ""), "UTF-8", e.iconv_name);
          EXPECT_TRUE(bytes) << language.file << " in " << e.iconv_name;
          samples.push_back({std::string(language.file) + ' ' + e.label + ' ' +
                                 std::to_string(count) + (declared ? " declared" : ""),
                             bytes.value_or(""), e.charset, declared});
        }
        // Outside the loop over encodings, so each language adds one UTF-8 page per length and
        // declaration state.
        samples.push_back({std::string(language.file) + " utf-8 " + std::to_string(count) +
                               (declared ? " declared" : ""),
                           PageText(paragraphs, first, count, declared ? "utf-8" : ""),
                           Charset::kUtf8, declared});
      }
    }
  }
  return samples;
}

TEST(OtherAlphabets, ConvertingByContentNeverMakesAPageReadOtherwise) {
  std::size_t converted = 0, left = 0;
  for (const Sample& sample : Samples()) {
    // The yardstick is read by the true charset, which an undeclared page does not reveal to the
    // code under test.
    const std::u32string before = Reading(sample.bytes, sample.truth);
    for (const Charset target : {Charset::kUtf8, Charset::kWindows1251}) {
      // The conversion changes the document, so each target starts from a freshly loaded one.
      convert::Document doc;
      doc.Load(sample.bytes);
      convert::RunOptions settings;
      settings.target = target;
      settings.detect = true;
      const convert::RecodeResult result = convert::ConvertLoaded("page.htm", settings, doc);
      const std::string where =
          sample.name + " to " + std::string(textlib::EncodingOf(target).name);
      if (sample.declared || sample.truth == Charset::kUtf8) {
        // Declared, or UTF-8 (which the detector knows): read by what it is.
        if (sample.truth != target) {
          EXPECT_EQ(result.outcome, convert::Outcome::kConverted) << where;
          EXPECT_EQ(doc.DetectCharset(), target) << where;
        }
        // The result is read by the charset it now declares, or by the target if it declares none.
        // Windows-1251 has no Chinese or Greek letters, so equality here also shows that they
        // survived in some other written form.
        EXPECT_EQ(Reading(doc.Text(), doc.DetectCharset().value_or(target)), before) << where;
        ++converted;
      } else {
        // Undeclared in an 8-bit or double-byte encoding: left as it is.
        EXPECT_EQ(doc.Text(), convert::NormalizeLineBreaks(sample.bytes)) << where;
        // Nor may a declaration be added, since it would be a guess.
        EXPECT_FALSE(doc.DetectCharset()) << where;
        ++left;
      }
    }
  }
  // Guards against loops that ran over too few samples. The 21 encodings and 13 languages give 141
  // declared or UTF-8 samples and 63 others; with two targets each that is 282 converted and 126
  // left.
  EXPECT_GT(converted, 250u);
  EXPECT_GT(left, 100u);
}

TEST(OtherAlphabets, CheckNamesTheDeclaredEncodingAndNeverACyrillicOne) {
  for (const Sample& sample : Samples()) {
    convert::Document doc;
    doc.Load(sample.bytes);
    const convert::PageEncoding page = convert::EncodingOfPage(doc);
    const convert::Verdict verdict = convert::VerdictOf(page);
    if (sample.declared) {
      // This holds for declared ISO-2022-JP as well, though without the declaration the same text
      // counts as ASCII.
      EXPECT_EQ(verdict, convert::Verdict::kOk) << sample.name;
      EXPECT_EQ(page.declared, sample.truth == Charset::kUtf8 ? Charset::kUtf8 : sample.truth)
          << sample.name;
    } else {
      // ISO-2022-JP is written in ASCII bytes.
      const convert::Verdict want = sample.truth == Charset::kUtf8 ? convert::Verdict::kUndeclared
                                    : sample.truth == Charset::kIso2022Jp
                                        ? convert::Verdict::kAscii
                                        : convert::Verdict::kUnknown;
      EXPECT_EQ(verdict, want) << sample.name << " reads as "
                               << textlib::ReadingName(page.found.reading);
    }
  }
}

TEST(OtherAlphabets, CheckLinesNameThePagesEncoding) {
  testing_support::TempDir dir;
  const std::vector<std::string> polish = Paragraphs("pl");
  // PageText cannot work on an empty list, so the test stops here.
  ASSERT_FALSE(polish.empty());
  testing_support::WriteFile(dir / "pl.htm",
                             *Iconv(PageText(polish, 0, 3, "ISO-8859-2"), "UTF-8", "ISO-8859-2"));
  testing_support::WriteFile(dir / "pl_bare.htm",
                             *Iconv(PageText(polish, 0, 3, ""), "UTF-8", "ISO-8859-2"));
  const cli::CommandLine command = cli::ParseCommandLine({"--check", dir.path()});
  std::ostringstream out, err;
  const int status = cli::RunCheck(command.options, {out, err, false, 2, nullptr, {}});
  // The label comes out in lower case though the page has it in capitals. The page without a
  // declaration is only "unknown": Polish in an 8-bit encoding is not guessed at.
  EXPECT_EQ(out.str(), "ok " + (dir / "pl.htm") + ": declares iso-8859-2\nunknown " +
                           (dir / "pl_bare.htm") +
                           "\n2 files: 1 ok, 0 mismatch, 0 undeclared, 0 ascii, 1 unknown, 0 "
                           "skipped, 0 failed\n");
  // An unknown page alone does not make the check fail.
  EXPECT_EQ(status, 0);
}

}  // namespace
