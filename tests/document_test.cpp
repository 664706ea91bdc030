// The working text: golden pages for load and save, recoding and rewriting the
// declaration, the long-line and capacity limits, and the file errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "convert/page/document.h"
#include "convert/page/transcode.h"
#include "platform/file_error.h"
#include "tests/support/byte_diff.h"
#include "tests/support/temp_dir.h"
#include "textlib/cnv2.h"

namespace {

using convert::Charset;
using convert::Document;
using testing_support::ReadFile;
using testing_support::SameBytes;
using testing_support::TempDir;
using testing_support::WriteFile;

// TEST_DATA_DIR has to be a macro for a string literal, because it is joined to the next literal
// at compile time. The closing slash lets the tests append a bare page name.
const std::string kGoldenDir = TEST_DATA_DIR "/document/";

// What each golden page declares before any rewrite.
const std::map<std::string, int> kDeclared = {
    {"body_text", -1},  // words in text declare nothing
    {"code_sample", 1},
    {"cr", -1},
    {"cr_cr_lf", -1},
    {"empty", -1},
    {"koi8_ru", static_cast<int>(Charset::kKoi8u)},  // as browsers read the label
    {"lf", -1},
    {"lf_cr", -1},
    {"lower_case", 1},
    {"meta_in_comment", 1},
    {"names_before_word", -1},
    {"no_final_break", -1},
    {"split_declaration", 0},
    {"tag_over_two_lines", 0},
    {"title_before", 1},
    {"two_lines", 0},  // the first <meta> decides
    {"two_on_a_line", 0},
    {"upper_case", 0},
    {"zero_byte", -1},
};

// A declaration as the index of the target radio group, -1 for none.
int Code(std::optional<Charset> charset) {
  // The enumerator's own number is the result, so the expected values in the tables below depend
  // on the numbering of Charset: 0 is windows-1251, 1 is koi8-r, 2 is utf-8.
  return charset ? static_cast<int>(*charset) : -1;
}
// The way back from Code for a real declaration. Nothing checks the range, so -1 must be sorted
// out before the call.
Charset Target(int code) {
  return static_cast<Charset>(code);
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// Goes through LoadFile, so the page's kind follows from its path. The golden test relies on an
// .in file being read as markup, or the pages listed with a charset would declare nothing.
Document Loaded(const std::string& name) {
  Document doc;
  doc.LoadFile(kGoldenDir + name + ".in");
  return doc;
}

// The bytes a document writes, through a real file.
std::string Saved(const Document& doc) {
  // The file is read back into the returned string while dir is still in scope, so nothing refers
  // to the folder after the return.
  TempDir dir;
  doc.SaveFile(dir / "out.htm");
  return ReadFile(dir / "out.htm");
}

// Each NAME.in is a page; NAME.load holds its bytes after load and save (the
// input itself when missing), NAME.rewriteT after RewriteCharset(T) (the loaded
// bytes when missing: nothing changes), NAME.recodeT after RecodeText(T) (not
// checked when missing).
TEST(DocumentGolden, EveryPage) {
  // Counts the .in files alone, to be held against kDeclared at the end.
  std::size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenDir)) {
    if (entry.path().extension() != ".in") continue;
    ++pages;
    const std::string name = entry.path().stem().string();
    const std::string base = kGoldenDir + name;
    SCOPED_TRACE(name);
    // An ASSERT rather than an EXPECT, because kDeclared.at(name) below would throw for a page
    // that is not listed.
    ASSERT_TRUE(kDeclared.count(name)) << "no declared charset listed for " << name;

    const Document loaded = Loaded(name);
    // A missing .load means that loading and saving must give back the input byte for byte. The
    // bytes chosen here also serve as the fallback for the rewrites below.
    const std::string load_golden = ReadFile(base + (Exists(base + ".load") ? ".load" : ".in"));
    EXPECT_PRED_FORMAT2(SameBytes, load_golden, Saved(loaded));
    EXPECT_EQ(Code(loaded.DetectCharset()), kDeclared.at(name));

    for (int target : {0, 1}) {
      SCOPED_TRACE("target " + std::to_string(target));
      const std::string suffix = std::to_string(target);
      // Each target starts from its own copy of the loaded page, so the rewrite to 0 cannot leak
      // into the check of 1, nor into the recoding.
      Document rewritten = loaded;
      rewritten.RewriteCharset(Target(target));
      const std::string rewrite_golden = base + ".rewrite" + suffix;
      // The fallback is the loaded bytes and not the .in file: a page whose line breaks change on
      // loading is saved with the changed breaks even when no label is rewritten.
      EXPECT_PRED_FORMAT2(SameBytes,
                          Exists(rewrite_golden) ? ReadFile(rewrite_golden) : load_golden,
                          Saved(rewritten));
      if (Exists(base + ".recode" + suffix)) {
        Document recoded = loaded;
        // The target number is also the number of the recoding, so .recode0 and .rewrite0 belong
        // to the same direction. Only letters are recoded here; the copy has had no
        // RewriteCharset.
        recoded.RecodeText(static_cast<textlib::LetterRecoding>(target));
        EXPECT_PRED_FORMAT2(SameBytes, ReadFile(base + ".recode" + suffix), Saved(recoded));
      }
    }
  }
  // Every page found was also found in the map, and file names in one folder are unique, so equal
  // counts mean that no listed page has lost its .in file.
  EXPECT_EQ(pages, kDeclared.size());
}

// The declaration rule, case by case: markup declares, text never does.
TEST(DocumentDetect, DeclarationsAreMarkupAsBrowsersReadThem) {
  const struct {
    const char* name;
    const char* page;
    // The expected result as Code gives it, with -1 for a page that declares nothing.
    int want;
  } cases[] = {
      {"meta charset", "<meta charset=\"koi8-r\">", 1},
      {"unquoted, upper case", "<META CHARSET=KOI8-R>", 1},
      {"single quotes, blanks", "<meta charset = ' windows-1251 ' />", 0},
      {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", 1},
      {"content first", "<meta content='text/html;charset=\"cp1251\"' http-equiv=content-type>", 0},
      {"split over lines",
       "<meta\r\n http-equiv=\"Content-Type\"\r\n content=\"text/html; charset=\r\nkoi8-r\">", 1},
      {"content without http-equiv", "<meta name=x content=\"text/html; charset=koi8-r\">", -1},
      {"description naming a charset",
       "<meta name=\"description\" content=\"charset=koi8-r\" http-equiv=refresh>", -1},
      {"text", "<p>This page uses the charset koi8-r.</p>", -1},
      {"code sample", "<pre>LOCALE_CHARSET=UTF-8</pre><meta charset=koi8-r>", 1},
      {"title", "<title><meta charset=koi8-r></title>", -1},
      {"script", "<script>s = '<meta charset=koi8-r>';</script>", -1},
      {"attribute value", "<a title=\"<meta charset=koi8-r>\">x</a>", -1},
      {"comment", "<!-- <meta charset=koi8-r> -->", -1},
      {"comment, then markup", "<!-- <meta charset=koi8-r> --><meta charset=utf-8>", 2},
      {"first meta wins", "<meta charset=windows-1251><meta charset=koi8-r>", 0},
      {"unknown label passed over", "<meta charset=latin9><meta charset=koi8-r>", 1},
      {"longer tag name", "<metadata charset=koi8-r>", -1},
      {"xml declaration", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><p>", 1},
      {"meta over xml", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=cp1251>", 0},
      {"byte-order mark", "\xEF\xBB\xBF<meta charset=koi8-r>", 2},
      {"new labels", "<meta charset=cp866>", static_cast<int>(Charset::kIbm866)},
      {"koi8-ru reads as koi8-u", "<meta charset=koi8-ru>", static_cast<int>(Charset::kKoi8u)},
      {"style sheet rule in markup", "@charset \"koi8-r\";", -1},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.Load(c.page);
    // An EXPECT with the case's name lets the remaining rows run after a mismatch.
    EXPECT_EQ(Code(doc.DetectCharset()), c.want) << c.name;
  }
}

// A style sheet declares by its leading @charset alone; a script or plain
// text never declares.
TEST(DocumentDetect, EachKindOfFileDeclaresItsOwnWay) {
  const struct {
    // The extension is what separates the cases: the same <meta> text declares in a.HTML and
    // declares nothing in a.txt.
    const char* file;
    const char* text;
    int want;
  } cases[] = {
      {"a.css", "@charset \"koi8-r\";\r\nbody {}", 1},
      {"a.css", "\xEF\xBB\xBF@charset \"windows-1251\";", 2},
      {"a.css", " @charset \"koi8-r\";", -1},
      {"a.css", "@charset 'koi8-r';", -1},
      {"a.css", "/* <meta charset=koi8-r> */", -1},
      {"a.htm", "@charset \"koi8-r\";", -1},
      {"a.js", "// <meta charset=koi8-r>", -1},
      {"a.txt", "<meta charset=koi8-r>", -1},
      {"a.HTML", "<meta charset=koi8-r>", 1},
  };
  // One folder serves all rows, so a row with a repeated name such as a.css replaces the file of
  // the row before it. Each row therefore has to be loaded before the next is written.
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir / c.file, c.text);
    Document doc;
    doc.LoadFile(dir / c.file);
    EXPECT_EQ(Code(doc.DetectCharset()), c.want) << c.file << ": " << c.text;
    // The row that expects UTF-8 gets its answer from the byte-order mark, although its label says
    // windows-1251, so it is no test of rewriting a label and is left out.
    if (c.want != -1 && c.want != static_cast<int>(Charset::kUtf8)) {
      // No row declares KOI8-U beforehand, so the check below cannot pass on a rewrite that did
      // nothing.
      doc.RewriteCharset(Charset::kKoi8u);
      EXPECT_EQ(doc.DetectCharset(), Charset::kKoi8u) << c.file << ": " << c.text;
    }
  }
}

// Random pages of declaring and non-declaring pieces: a rewrite leaves every
// declaring page declaring the target and touches nothing but labels, and
// recoding in between changes nothing a rewrite finds.
TEST(DocumentRewrite, RandomPagesDeclareTheTargetAfterwards) {
  const char* pieces[] = {"<meta charset=",
                          "<META http-equiv=Content-Type content=\"text/html; charset=",
                          "<meta content='charset=",
                          "'>",
                          "\">",
                          ">",
                          "<!--",
                          "-->",
                          "<script>",
                          "</script>",
                          "<title>",
                          "</title>",
                          "charset=",
                          "koi8-r",
                          "KOI8-R",
                          "windows-1251",
                          "cp1251",
                          "utf-8",
                          "ibm866",
                          "koi8-u",
                          "\r\n",
                          " ",
                          "\xE0\xFF"};
  std::mt19937 random(1251);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 30);
  const Charset targets[] = {Charset::kWindows1251, Charset::kKoi8r, Charset::kUtf8,
                             Charset::kIbm866};
  for (int i = 0; i < 20000; ++i) {
    std::string page;
    for (int n = length(random); n > 0; --n) page += pieces[piece(random)];
    Document doc;
    doc.Load(page);
    const Charset target = targets[i % std::size(targets)];
    // Any declaration a browser reads, whatever its label: each is rewritten.
    bool declared = false;
    for (const convert::Declaration& d : convert::FindDeclarations(doc.Text(), doc.Kind())) {
      const bool taken = d.kind != convert::Declaration::Kind::kMeta || !d.in_comment;
      declared = declared || (taken && (d.names || convert::Relabels(d, doc.Text(), target)));
    }
    doc.RecodeText(static_cast<textlib::LetterRecoding>(i % 2));
    Document fresh;
    fresh.Load(doc.Text());
    doc.RewriteCharset(target);
    fresh.RewriteCharset(target);
    ASSERT_EQ(doc.Text(), fresh.Text()) << testing_support::Escaped(page);
    ASSERT_EQ(doc.DetectCharset(), declared ? std::optional(target) : std::nullopt)
        << testing_support::Escaped(page);
  }
}

// Taking over a buffer keeps it only when loading would copy it unchanged.
TEST(DocumentLoad, TakingABufferGivesWhatLoadingGives) {
  // The zero byte is built with a count because a plain "\0" literal would convert to an empty
  // string. The last piece is 16 bytes long, so 80 pieces can reach 1280 bytes.
  const std::string pieces[] = {
      "a", "\r\n", "\r", "\n", std::string(1, '\0'), "\t", "\xFF", "0123456789abcdef"};
  std::mt19937 random(866);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  // Long enough now and then to cross the checks' blocks of 16 and 64 bytes.
  std::uniform_int_distribution<int> length(0, 80);
  for (int i = 0; i < 20000; ++i) {
    std::string raw;
    for (int n = length(random); n > 0; --n) raw += pieces[piece(random)];
    Document loaded, taken;
    loaded.Load(raw);
    // raw is passed without a move, since the checks below still compare with it.
    taken.Take(raw);
    ASSERT_EQ(taken.Text(), loaded.Text()) << testing_support::Escaped(raw);
    // Checked in both directions: the function must say yes for a text that loading leaves alone
    // and no for one that it changes.
    ASSERT_EQ(convert::FollowsLoadRules(raw), loaded.Text() == raw)
        << testing_support::Escaped(raw);
  }
}

// Normalising moves the places it is given with the bytes, the vector runs as
// the portable code, against a copy made here a byte at a time.
TEST(DocumentLoad, NormalisingMovesGivenPlacesWithTheBytes) {
  const std::string pieces[] = {"<", "\r\n", "\r", "\n", "\n\r", "a", std::string(70, 'x')};
  std::mt19937 random(1251);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (const bool vector : {true, false}) {
    convert::SetVectorRuns(vector);
    for (int i = 0; i < 5000; ++i) {
      std::string raw;
      for (int n = length(random); n > 0; --n) raw += pieces[piece(random)];
      std::string expected;
      std::vector<std::size_t> places, expected_places;
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == '<') {
          places.push_back(k);
          expected_places.push_back(expected.size());
        }
        if (raw[k] == '\r' || raw[k] == '\n') {
          expected += "\r\n";
          if (raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
        } else {
          expected += raw[k];
        }
      }
      std::string out = "left over";
      convert::NormalizeLineBreaksInto(raw, out, places);
      ASSERT_EQ(out, expected) << testing_support::Escaped(raw);
      ASSERT_EQ(places, expected_places) << testing_support::Escaped(raw);
    }
  }
  convert::SetVectorRuns(true);
}

// A page that declared another encoding declares the target after a rewrite,
// whatever stands in its declaring tags: otherwise a second run of the batch
// would convert it again.
TEST(DocumentRewrite, LeavesThePageDeclaringTheTarget) {
  std::vector<std::string> pages;
  for (const auto& [name, declared] : kDeclared) {
    // Pages with -1 are left out because a rewrite has no label to replace in them, and the test
    // expects every rewrite to succeed.
    if (declared != -1) pages.push_back(ReadFile(kGoldenDir + name + ".in"));
  }
  const char* tricky[] = {
      "<meta charset=koi8-r><meta charset=windows-1251>\r\n",
      "<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"text/html; CHARSET=koi8-r; charset=Koi8-R\">\r\n",
      "<!-- <meta charset=koi8-r> --><meta charset=koi8-r><meta charset=cp1251>\r\n",
      "<meta charset=windows-1251>\r\n<meta charset=KOI8-RU>\r\n",
      "<title>windows-1251</title><meta charset=koi8-r> windows-1251koi8-r\r\n",
      "<meta charset='koi8-r'/>",
  };
  pages.insert(pages.end(), std::begin(tricky), std::end(tricky));
  for (const std::string& page : pages) {
    Document doc;
    doc.Load(page);
    const int declared = Code(doc.DetectCharset());
    ASSERT_NE(declared, -1) << testing_support::Escaped(page);
    // The target differs from what is declared in every case: 0 goes to KOI8-R and any other
    // value, such as that of koi8_ru, to windows-1251. The first rewrite therefore has work to do
    // and must return true.
    const Charset target = declared == 0 ? Charset::kKoi8r : Charset::kWindows1251;
    ASSERT_TRUE(doc.RewriteCharset(target));
    EXPECT_EQ(doc.DetectCharset(), target) << testing_support::Escaped(page);
    const std::string once = doc.Text();
    // The second rewrite finds the target already declared, so it has to report no change and
    // leave the text as it is.
    EXPECT_FALSE(doc.RewriteCharset(target));
    EXPECT_EQ(doc.Text(), once);
  }
}

// The whole name is replaced: a tail of the old one ("WINDOWS-1251u") would
// name no encoding at all.
TEST(DocumentRewrite, ReplacesTheWholeName) {
  struct Case {
    const char* page;
    int target;
    const char* want;
  };
  // The expected texts also fix what surrounds the name: blanks inside the quotes and the
  // semicolon after the label stay, and the new name is written in capitals.
  const Case cases[] = {
      {"<meta charset=koi8-ru>", 0, "<meta charset=WINDOWS-1251>"},
      {"<meta charset=\" KOI8-R \">", 0, "<meta charset=\" WINDOWS-1251 \">"},
      {"<meta content='text/html; charset=windows-1251;' http-equiv=Content-Type>", 1,
       "<meta content='text/html; charset=KOI8-R;' http-equiv=Content-Type>"},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.Load(c.page);
    doc.RewriteCharset(Target(c.target));
    EXPECT_EQ(doc.Text(), c.want) << c.page;
  }
}

// Lines have no length limit: a declaration a megabyte into its line is found,
// rewritten and recoded, and the line comes back whole, never cut.
TEST(DocumentLongLine, AMegabyteLineIsReadRecodedAndWrittenWhole) {
  std::string head;
  // One piece is 17 bytes, so the loop stops after 61681 of them, at 1048577 bytes. The blank
  // after \xD4 is needed: a hex escape takes every hex digit that follows and would swallow "abc".
  while (head.size() < (1u << 20))
    head += "<p>\xF0\xD2\xC9\xD7\xC5\xD4 abc</p>";  // KOI8-R "Привет"
  const std::string page = "<html>\r\n" + head + "<meta charset=koi8-r>\r\n</html>";
  Document doc;
  doc.Load(page);
  EXPECT_PRED_FORMAT2(SameBytes, page, Saved(doc));
  // The two line feeds are those after <html> and after the <meta>; a third would mean that the
  // long line had been broken.
  EXPECT_EQ(std::count(doc.Text().begin(), doc.Text().end(), '\n'), 2);
  EXPECT_EQ(doc.DetectCharset(), Charset::kKoi8r);

  // This changes the label alone. The letters are still KOI8-R bytes, as the comparison with the
  // old head shows, until RecodeText below turns them.
  doc.RewriteCharset(Charset::kWindows1251);
  EXPECT_PRED_FORMAT2(SameBytes, "<html>\r\n" + head + "<meta charset=WINDOWS-1251>\r\n</html>",
                      doc.Text());

  doc.RecodeText(textlib::LetterRecoding::kKoi8rToWindows1251);
  std::string recoded_head;
  while (recoded_head.size() < head.size()) recoded_head += "<p>\xCF\xF0\xE8\xE2\xE5\xF2 abc</p>";
  // The recoded piece is also 17 bytes long, so both heads hold the same number of pieces and the
  // whole texts can be compared.
  EXPECT_PRED_FORMAT2(SameBytes,
                      "<html>\r\n" + recoded_head + "<meta charset=WINDOWS-1251>\r\n</html>",
                      doc.Text());
}

TEST(DocumentCapacity, HoldsUpToTheLimitAndRefusesMoreKeepingTheOldText) {
  Document doc;
  doc.Load("old\r\n");
  doc.Load(std::string(convert::kMemoCapacity, 'a'));
  // The limit itself is still allowed; one byte more is refused below.
  EXPECT_EQ(doc.Text().size(), convert::kMemoCapacity);

  doc.Load("old\r\n");
  const std::string too_long(convert::kMemoCapacity + 1, 'a');
  // Within the limit as read, beyond it once every LF has become CR LF.
  std::string grows_past(convert::kMemoCapacity, 'a');
  // Every 1024th byte becomes a lone LF, the first at index 1023. Each one grows by a byte on
  // loading, so the limit has to be applied to the converted length and not just to the raw one.
  for (std::size_t i = 1023; i < grows_past.size(); i += 1024) grows_past[i] = '\n';
  // The cast is needed because the elements of a braced list must share one type, and the address
  // of the non-const grows_past is a std::string*.
  for (const std::string* raw : {&too_long, static_cast<const std::string*>(&grows_past)}) {
    try {
      doc.Load(*raw);
      ADD_FAILURE() << "a text of " << raw->size() << " bytes was taken";
    } catch (const platform::FileError& e) {
      EXPECT_STREQ(e.what(), "Text exceeds memo capacity");
    }
    EXPECT_EQ(doc.Text(), "old\r\n");
  }

  TempDir dir;
  const std::string big = dir / "big.htm";
  WriteFile(big, "");
  // Extending the empty file with truncate gives it a size one byte over the limit without writing
  // that much data from memory.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(convert::kMemoCapacity + 1)), 0);
  EXPECT_THROW(doc.LoadFile(big), platform::FileError);
  EXPECT_EQ(doc.Text(), "old\r\n");
}

TEST(DocumentFiles, FailuresNameThePathAndChangeNothing) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  Document doc;
  doc.Load("kept\r\n");
  const struct {
    std::string path;
    // True sends the path to SaveFile, false to LoadFile.
    bool save;
    std::string message;
  } cases[] = {
      {dir / "missing.htm", false, "Cannot open file " + dir / "missing.htm"},
      {dir.path(), false, "Cannot open file " + dir.path()},
      {dir / "no/such/folder.htm", true, "Cannot create file " + dir / "no/such/folder.htm"},
      {dir / "file/under.htm", true, "Cannot create file " + dir / "file/under.htm"},
  };
  for (const auto& c : cases) {
    try {
      c.save ? doc.SaveFile(c.path) : doc.LoadFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const platform::FileError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Checked after every failure, so a failed load must not clear the text before it knows that
    // the file can be read.
    EXPECT_EQ(doc.Text(), "kept\r\n");
  }
  // The last case uses this ordinary file as if it were a folder; the failed save must leave its
  // content alone.
  EXPECT_EQ(ReadFile(dir / "file"), "x");
}

}  // namespace

// An XML declaration that closes only after two <meta>s: its label stands
// after theirs, and every label is rewritten where it stands.
TEST(DocumentRewrite, AnXmlDeclarationClosingAfterTheMetasKeepsTheRestOfThePage) {
  Document doc;
  doc.Load("<?xml ><meta charset=\"utf-8\"><meta charset=\"utf-8\"\nencoding=\"utf8\"?>");
  ASSERT_TRUE(doc.RewriteCharset(Charset::kWindows1251));
  EXPECT_EQ(doc.Text(),
            "<?xml ><meta charset=\"WINDOWS-1251\"><meta charset=\"WINDOWS-1251\"\r\n"
            "encoding=\"WINDOWS-1251\"?>");
}
