// tarvolin-recode's filter: one page from standard input to standard output,
// as the file would be written; and a long page converted piece by piece.
#include <gtest/gtest.h>

#include <string>

#include "cli/command_line.h"
#include "convert/page_pieces.h"
#include "tests/support/page_reading.h"
#include "tests/support/recode_once.h"
#include "tests/support/run_filter.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Filtered;
using testing_support::kHelloKoi;
using testing_support::kHelloWin;
using testing_support::Page;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// What the batch leaves in the file for the same page and target.
std::string AsTheFileIsWritten(const TempDir& dir, const std::string& page,
                               const convert::RunOptions& settings) {
  WriteFile(dir / "page", page);
  testing_support::RecodeAll({dir / "page"}, settings);
  return ReadFile(dir / "page");
}

TEST(Filter, WritesThePageAsTheFileWouldBeWrittenAndPassesSkippedPagesThrough) {
  struct Case {
    const char* name;
    std::string page;
    const char* to;
    bool letters_only;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"koi8 to 1251, LF", Page("koi8-r", kHelloKoi), "windows-1251", false, 0, ""},
      {"typography to koi8", "<meta charset=cp1251>\n<p title=\"\xAB\">\xAB\xCF\xF0\x97</p>",
       "koi8-r", false, 0, ""},
      {"XML declaration to UTF-8", "<?xml version=\"1.0\" encoding=\"koi8-r\"?>\r\n<p>\xF0\xD2</p>",
       "utf-8", false, 0, ""},
      {"letters only", "<meta charset=cp1251><p>\xCF\x97</p>", "koi8-r", true, 0, ""},
      {"declares the target, CR LF", Page("koi8-r", kHelloKoi, "\r\n"), "koi8-r", false, 0,
       "unchanged -: already in the target encoding, nothing to convert\n"},
      {"empty", "", "koi8-r", false, 0,
       "unchanged -: ascii, declaring no encoding, nothing to convert\n"},
      {"zero byte", std::string("<p>a\0b\n", 7), "koi8-r", false, 1,
       "skipped -: holds a zero byte, left as it was\n"},
      {"not UTF-8", "<meta charset=utf-8>\n<p>\xCF\xF0</p>\n", "koi8-r", false, 1,
       "skipped -: declares UTF-8 but is not valid UTF-8, left as it was\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--to", c.to};
    if (c.letters_only) args.push_back("--letters-only");
    args.push_back("-");
    const Filtered run = testing_support::RunFilterOn(dir, c.page, args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    convert::RunOptions settings{.target = *cli::ParseEncoding(c.to)};
    settings.letters_only = c.letters_only;
    settings.line_breaks = convert::LineBreaks::kKept;
    EXPECT_EQ(run.out, AsTheFileIsWritten(dir, c.page, settings)) << c.name;
  }
}

// Input that declares nothing is read by its content when the detector is
// sure, else it comes back as it came and the filter fails; a page whose
// content contradicts its declaration is converted only when asked how.
TEST(Filter, PlacesUndeclaredInputOrSaysWhy) {
  // CR LF breaks, which every rule of line breaks keeps.
  const std::string russian = "Привет, мир! Это обычный русский текст для проверки фильтра.\r\n";
  const std::string koi = testing_support::Encoded(russian, convert::Charset::kKoi8r);
  const std::string lying = "<meta charset=koi8-r>\r\n<p>" +
                            testing_support::Encoded(russian, convert::Charset::kWindows1251);
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> options;  // after --to
    int status;
    std::string out;
    const char* err;
  };
  const Case cases[] = {
      {"UTF-8 text to KOI8-R", russian, {"koi8-r"}, 0, "<meta charset=\"KOI8-R\">" + koi, ""},
      {"too few letters",
       "\xF0\xD2\xC9\n",
       {"koi8-r"},
       1,
       "\xF0\xD2\xC9\n",
       "skipped -: declares no encoding and its content reads as none for sure, left as it "
       "was\n"},
      {"reads otherwise",
       lying,
       {"utf-8"},
       1,
       lying,
       "skipped -: declares koi8-r but reads as windows-1251 (--detect converts it by its "
       "content, --by-declaration as declared)\n"},
      {"reads otherwise, by declaration", lying, {"utf-8", "--by-declaration"}, 0, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--to"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-");
    const Filtered run = testing_support::RunFilterOn(dir, c.page, args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    if (c.out.empty()) {
      EXPECT_NE(run.out, c.page) << c.name;  // converted
    } else {
      EXPECT_EQ(run.out, c.out) << c.name;
    }
  }
}

// A page cut where PieceEnd allows and converted piece by piece reads as the
// whole page converted: no cut inside a script, a comment, a quoted value or
// an XML declaration, whatever line the tags open.
TEST(PageInPieces, PiecesConvertedInTurnEqualTheWholePage) {
  const std::string body =
      "<p title=\"\xAB\n<b>\xBB\">\xCF\xF0\x97</p>\r\n"
      "<script>\nvar q = '\xAB';\n<p>not a tag\n</script>\n"
      "<!-- a comment\n<p>\xAB\n-->\n"
      "<style>\nq{content:\"\xBB\"}\n<p>\n</style>\r"
      "<div>\xCF\xF0\xE8\xE2\xE5\xF2 \xB9 5</div>\n";
  std::string page =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
      "<meta charset=cp1251>\n";
  for (int i = 0; i < 20; ++i) page += body;
  for (const auto target : {convert::Charset::kKoi8r, convert::Charset::kUtf8}) {
    const convert::RunOptions settings{.target = target};
    convert::Document whole;
    whole.Load(page);
    const convert::RecodeResult expected = convert::ConvertLoaded("-", settings, whole);
    ASSERT_EQ(expected.outcome, convert::Outcome::kConverted);

    convert::PieceConverter pieces(settings, convert::Charset::kWindows1251);
    std::string joined;
    std::string piece;
    std::size_t cuts = 0;
    for (std::string_view left = page; !left.empty();) {
      const std::size_t end = std::min(convert::PieceEnd(left, 40), left.size());
      ASSERT_EQ(pieces.Convert(left.substr(0, end), piece), convert::SkipReason::kNone);
      joined += piece;
      left.remove_prefix(end);
      ++cuts;
    }
    EXPECT_GT(cuts, 20u);
    EXPECT_EQ(joined, whole.Text());
    EXPECT_EQ(pieces.References(), expected.references);
  }
}

TEST(PageInPieces, CutsOnlyBeforeATagOpeningALineInText) {
  struct Case {
    std::string raw;
    std::size_t at_least;
    std::size_t end;
  };
  const std::size_t none = std::string::npos;
  const Case cases[] = {
      {"<p>a\n<p>b", 1, 5},
      {"<p>a\r<p>b", 1, 5},
      {"<p>a\n<p>b\n<i>c", 6, 10},
      {"<p>a <p>b", 1, none},                       // not at a line start
      {"<p>a\n<!-- c -->\n<?x?>\n< p\n", 1, none},  // no tag name opens
      {"<script>\n<p>\n</script>\n<p>", 1, 23},     // not in the script
      {"<p title='\n<b>'>\n</p>", 1, 17},           // not in the value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert::PieceEnd(c.raw, c.at_least), c.end) << c.raw;
  }
}

}  // namespace
