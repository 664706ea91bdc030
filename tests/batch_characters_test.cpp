// The batch converting characters: golden pages for the six directions, what
// it skips and why, the byte maps on request, and every declaration of a page.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "convert/batch.h"
#include "convert/page/charset_meta.h"
#include "tests/support/byte_diff.h"
#include "tests/support/page_reading.h"
#include "tests/support/recode_once.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"
#include "textlib/encodings.h"

namespace {

using convert::Charset;
using convert::Outcome;
using convert::RunOptions;
using convert::SkipReason;
using testing_support::ReadFile;
using testing_support::RecodeFile;
using testing_support::SameBytes;
using testing_support::TempDir;
using testing_support::WriteFile;

// The two literals join at compile time into a path that ends in "/", so a file name can be
// appended as it stands.
const std::string kGoldenDir = TEST_DATA_DIR "/transcode/";

// What each golden page is in: its declaration, or for the pages converted
// by their content, what a reader knows it to be.
const std::map<std::string, Charset> kSource = {
    {"utf8_typography", Charset::kUtf8},
    {"cp1251_typography", Charset::kWindows1251},
    {"xhtml_koi8", Charset::kKoi8r},
    {"ibm866_declared", Charset::kIbm866},
    {"ibm866_undeclared", Charset::kIbm866},
    {"iso-8859-5_declared", Charset::kIso88595},
    {"iso-8859-5_undeclared", Charset::kIso88595},
    {"mac_declared", Charset::kMacCyrillic},
    {"mac_undeclared", Charset::kMacCyrillic},
    {"koi8-u_declared", Charset::kKoi8u},
    {"koi8-u_undeclared", Charset::kKoi8u},
    {"title_alt_only_undeclared", Charset::kWindows1251},
    {"title_alt_only_lying", Charset::kWindows1251},
    {"code_sample", Charset::kUtf8},
    {"meta_split_and_commented", Charset::kKoi8r},
};

// Sets the target alone; a test changes the other settings on the copy it gets.
RunOptions To(Charset target) {
  RunOptions settings;
  settings.target = target;
  return settings;
}

// Each NAME.in converted to ENCODING gives NAME.to-ENCODING as declared, or
// NAME.detect-to-ENCODING by its content; it reads the same, and a second run
// leaves it as it is.
TEST(BatchGolden, EachPageInEachDirection) {
  // Goldens counted by page name. Both the ".in" files and the goldens add entries, so the order
  // in which the folder is listed does not matter.
  std::map<std::string, int> directions;
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenDir)) {
    // The extension starts at the last dot, and what stands before it is the page's name:
    // "cp1251_typography.to-koi8-r" splits into "cp1251_typography" and ".to-koi8-r".
    const std::string extension = entry.path().extension().string();
    // Adding 0 creates the entry without counting a golden, so a page that has none shows up after
    // the loop with 0 instead of being absent.
    if (extension == ".in") directions[entry.path().stem().string()] += 0;
    const std::size_t to = extension.find("to-");
    if (to == std::string::npos) continue;
    const std::string name = entry.path().stem().string();
    const bool detect = extension.starts_with(".detect-");
    // An ASSERT, since at() below would throw for a missing name. It ends the whole test, so
    // goldens listed later are not tried.
    ASSERT_TRUE(kSource.count(name)) << "no source listed for " << name;
    const Charset from = kSource.at(name);
    // Three characters skip "to-" itself: in ".detect-to-koi8-r" it stands at 8, so the label
    // starts at 11; in ".to-koi8-r" it stands at 1 and the label at 4.
    const auto target = textlib::CharsetOfLabel(extension.substr(to + 3));
    ASSERT_TRUE(target.has_value()) << extension;
    SCOPED_TRACE(name + extension);
    ++directions[name];

    TempDir dir;
    const std::string path = dir / "page.htm";
    const std::string input = ReadFile(kGoldenDir + name + ".in");
    WriteFile(path, input);
    RunOptions settings = To(*target);
    // The two ways of finding the encoding are set opposite to each other, so each golden tests
    // one of them alone.
    settings.detect = detect;
    settings.by_declaration = !detect;
    const auto result = RecodeFile(path, settings);
    EXPECT_EQ(result.outcome, Outcome::kConverted);
    // The typographic characters must become references where the target lacks them. UTF-8 holds
    // them all, so no count is demanded there.
    if (name.ends_with("typography") && target != Charset::kUtf8) {
      EXPECT_GT(result.references, 0u);
    }
    const std::string golden = ReadFile(entry.path().string());
    EXPECT_PRED_FORMAT2(SameBytes, golden, ReadFile(path));
    // Reads as the page did, its declarations aside.
    convert::Document declaring_target;
    declaring_target.Load(input);
    // The golden's declarations name the target, so the input is given the same label before the
    // two are compared. Its text is still in the source encoding, which is why ReadPage takes from
    // for it and *target for the golden.
    convert::DeclareCharset(declaring_target, *target);
    EXPECT_EQ(testing_support::ReadPage(golden, *target, convert::PageKind::kHtml),
              testing_support::ReadPage(declaring_target.Text(), from, convert::PageKind::kHtml));
    convert::Document saved;
    saved.Load(ReadFile(path));
    // The saved page must name the target itself, or a reader would take its new bytes for another
    // encoding.
    EXPECT_EQ(saved.DetectCharset(), target);

    // Converting the bytes a second time would garble them, so the run has to recognise its own
    // output.
    EXPECT_EQ(RecodeFile(path, settings).outcome, Outcome::kAlreadyRight);
    EXPECT_PRED_FORMAT2(SameBytes, golden, ReadFile(path));
  }
  for (const auto& [name, count] : directions) EXPECT_GT(count, 0) << name << " has no golden";
  // A page listed in kSource but gone from the folder would simply go unchecked; the equal sizes
  // catch that.
  EXPECT_EQ(directions.size(), kSource.size());
}

TEST(BatchCharacters, SkipsWhatCannotBeConvertedAndTouchesNothing) {
  // In the first page \xCF opens a two-byte UTF-8 sequence that \xF0 cannot continue. In the
  // second \x97 is the em dash of Windows-1251, which KOI8-R lacks and plain text has no way to
  // escape.
  const struct {
    const char* name;
    const char* file;
    std::string page;
    Charset target;
    // kNone marks a page that must be converted, not skipped.
    SkipReason reason;
  } cases[] = {
      {"invalid UTF-8", "page.htm", "<meta charset=utf-8><p>\xCF\xF0\xE8", Charset::kKoi8r,
       SkipReason::kInvalidUtf8},
      // Plain text declares nothing: it is read by its content.
      {"plain text needing an escape", "notes.txt",
       "\xCF\xF0\xE8\xE2\xE5\xF2, \xEA\xE0\xEA \xE4\xE5\xEB\xE0 \xF3 \xF2\xE5\xE1\xFF \x97 dash",
       Charset::kKoi8r, SkipReason::kNoEscapeFits},
      {"a character in a tag name", "page.htm", "<meta charset=cp1251><p\xAB>", Charset::kUtf8,
       SkipReason::kNone},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / c.file;
    WriteFile(path, c.page);
    RunOptions settings = To(c.target);
    // Needed by notes.txt, whose encoding can only come from its content.
    settings.detect = true;
    const auto result = RecodeFile(path, settings);
    if (c.reason == SkipReason::kNone) {
      // UTF-8 holds every character: nothing there needs an escape.
      EXPECT_EQ(result.outcome, Outcome::kConverted) << c.name;
      continue;
    }
    EXPECT_EQ(result.outcome, Outcome::kSkipped) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    // Compares the bytes as well, since a page reported as skipped could still have been written
    // to.
    EXPECT_EQ(ReadFile(path), c.page) << c.name;
  }
}

TEST(BatchCharacters, StyleSheetsUseStyleEscapesAndTheCountIsGiven) {
  TempDir dir;
  // The upper-case extension also checks that a style sheet is recognised whatever the case of its
  // name.
  const std::string path = dir / "site.CSS";
  WriteFile(path,
            "@charset \"windows-1251\";\nq:before{content:\"\xAB\"}\nq:after{content:\"\xBB\"}\n");
  const auto result = RecodeFile(path, To(Charset::kKoi8r));
  EXPECT_EQ(result.outcome, Outcome::kConverted);
  // One for each quotation mark, U+00AB and U+00BB, which KOI8-R lacks.
  EXPECT_EQ(result.references, 2u);
  // Six hex digits are the most a style escape takes, so \0000AB cannot swallow a digit or letter
  // that follows it. The line ends come out as \r\n though the page had \n.
  EXPECT_EQ(ReadFile(path),
            "@charset "
            "\"KOI8-R\";\r\nq:before{content:\"\\0000AB\"}\r\nq:after{content:\"\\0000BB\"}\r\n");
}

// --letters-only: the byte maps alone, as before; UTF-8 pages are left alone.
TEST(BatchCharacters, LettersOnlyKeepsTheByteMaps) {
  TempDir dir;
  const std::string windows = dir / "w.htm";
  const std::string utf8 = dir / "u.htm";
  WriteFile(windows, "<meta charset=windows-1251><p>\xAB\xCF\xF0\xE8\xE2\xE5\xF2\xBB \x97");
  WriteFile(utf8, "<meta charset=utf-8><p>\xD0\xAF");
  RunOptions settings = To(Charset::kKoi8r);
  settings.letters_only = true;
  const auto result = RecodeFile(windows, settings);
  // Only letters move: \xCF becomes \xF0 and \xF0 becomes \xD2, each byte mapped once, while the
  // dash \x97 stays as it is.
  EXPECT_EQ(result.outcome, Outcome::kConverted);
  EXPECT_EQ(result.references, 0u);
  // « » — keep their bytes, which KOI8-R reads as box drawing.
  EXPECT_EQ(ReadFile(windows), "<meta charset=KOI8-R><p>\xAB\xF0\xD2\xC9\xD7\xC5\xD4\xBB \x97");
  // Here the outcome means left alone, not that the page is in the target: it is still UTF-8, and
  // KOI8-R was asked for.
  EXPECT_EQ(RecodeFile(utf8, settings).outcome, Outcome::kAlreadyRight);
  EXPECT_EQ(ReadFile(utf8), "<meta charset=utf-8><p>\xD0\xAF");
}

TEST(BatchCharacters, TheByteOrderMarkIsDroppedTowardEightBitsAndNeverAdded) {
  TempDir dir;
  const std::string page = dir / "page.htm";
  WriteFile(page, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<p>\xD0\xAF</p>\n");
  // The three bytes of the mark go, the label is rewritten, and the letter \xD0\xAF becomes the
  // single byte \xDF.
  EXPECT_EQ(RecodeFile(page, To(Charset::kWindows1251)).outcome, Outcome::kConverted);
  const std::string eight_bit =
      "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<p>\xDF</p>\r\n";
  EXPECT_EQ(ReadFile(page), eight_bit);
  // Works on the output of the first run, so the page comes back to UTF-8 from one without a mark,
  // and none may appear.
  EXPECT_EQ(RecodeFile(page, To(Charset::kUtf8)).outcome, Outcome::kConverted);
  EXPECT_EQ(ReadFile(page), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p>\xD0\xAF</p>\r\n");
}

// Detection and rewriting are checked apart because they follow different rules: a label that
// names no known encoding gives no charset, yet it is still replaced.
TEST(DocumentDeclarations, EveryLabelAndTheXmlDeclaration) {
  const struct {
    const char* name;
    std::string page;
    // nullopt where the page holds no declaration that counts, or one whose label names no
    // encoding.
    std::optional<Charset> declared;
    Charset target;
    // The whole text afterwards; it equals page where nothing in it counts as a declaration.
    std::string rewritten;
  } cases[] = {
      {"cp1251", "<meta charset=cp1251>", Charset::kWindows1251, Charset::kKoi8r,
       "<meta charset=KOI8-R>"},
      // Only a whole label names an encoding; every label is rewritten.
      {"whole tokens only", "<meta charset=xkoi8-r>", std::nullopt, Charset::kUtf8,
       "<meta charset=UTF-8>"},
      {"the first charset= in content",
       "<meta http-equiv=content-type content=\"charset=koi8-r; charset=utf8\">", Charset::kKoi8r,
       Charset::kUtf8, "<meta http-equiv=content-type content=\"charset=UTF-8; charset=utf8\">"},
      {"content alone", "content=\"charset=koi8-r\"", std::nullopt, Charset::kUtf8,
       "content=\"charset=koi8-r\""},
      {"XML declaration alone", "<?xml version='1.0' encoding='KOI8-R'?>\r\n<p>", Charset::kKoi8r,
       Charset::kUtf8, "<?xml version='1.0' encoding='UTF-8'?>\r\n<p>"},
      {"a meta over the XML declaration",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<meta charset=koi8-r>", Charset::kKoi8r,
       Charset::kWindows1251,
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<meta charset=WINDOWS-1251>"},
      {"not leading", "<p><?xml version=\"1.0\" encoding=\"koi8-r\"?>", std::nullopt,
       Charset::kUtf8, "<p><?xml version=\"1.0\" encoding=\"koi8-r\"?>"},
      // As in a browser, "<?" opens a bogus comment up to the next ">".
      {"no end, no XML declaration",
       "<?xml version=\"1.0\"\r\n<meta charset=koi8-r>\r\nencoding=\"utf-8\"", std::nullopt,
       Charset::kUtf8, "<?xml version=\"1.0\"\r\n<meta charset=koi8-r>\r\nencoding=\"utf-8\""},
      {"the word CHARSET inside it", "<?xml version=\"1.0\" charset=koi8-r encoding=\"koi8-r\"?>",
       Charset::kKoi8r, Charset::kUtf8,
       "<?xml version=\"1.0\" charset=koi8-r encoding=\"UTF-8\"?>"},
      {"a value over two lines", "<?xml version=\"1.0\" encoding=\"\r\nkoi8-r\"?>", std::nullopt,
       Charset::kUtf8, "<?xml version=\"1.0\" encoding=\"\r\nkoi8-r\"?>"},
      // No declaration is left naming another encoding, whatever its label.
      {"unknown encoding rewritten", "<?xml version=\"1.0\" encoding=\"iso-8859-12\"?>",
       std::nullopt, Charset::kUtf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"an encoding of another alphabet", "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?>",
       Charset::kIso88592, Charset::kUtf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      // A page cannot say it is in UTF-16 in bytes that are then ASCII:
      // browsers take it as UTF-8, and x-user-defined as Windows-1252.
      {"UTF-16 read as UTF-8", "<meta charset=utf-16>", Charset::kUtf8, Charset::kKoi8r,
       "<meta charset=KOI8-R>"},
      {"x-user-defined read as Windows-1252", "<meta charset=x-user-defined>",
       Charset::kWindows1252, Charset::kUtf8, "<meta charset=UTF-8>"},
  };
  for (const auto& c : cases) {
    convert::Document doc;
    doc.Load(c.page);
    // Detection comes first, since after the rewrite the declarations name the target. The
    // document lives in memory only, so no file is needed.
    EXPECT_EQ(doc.DetectCharset(), c.declared) << c.name;
    doc.RewriteCharset(c.target);
    EXPECT_EQ(doc.Text(), c.rewritten) << c.name;
  }
}

}  // namespace
