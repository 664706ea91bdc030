// tarvolin-recode keeps each page's line breaks as they are, in a run and in
// the filter, and leaves a page that would not change unwritten; --crlf gives
// the window's rule, every break CR LF.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/recode_child.h"
#include "tests/support/run_filter.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Breaks {
  const char* name;
  std::string page;       // "Привет" in KOI8-R over three lines
  std::string converted;  // the same into Windows-1251, breaks as they were
};

// The same lines, each break as the case gives it.
std::string Lines(const char* head, const char* hello, const std::vector<const char*>& breaks) {
  return std::string(head) + breaks[0] + "<p>" + hello + "</p>" + breaks[1] + "<p>" + hello +
         breaks[2];
}

std::vector<Breaks> Cases() {
  const char* koi_head = "<meta charset=koi8-r>";
  const char* win_head = "<meta charset=WINDOWS-1251>";
  const char* koi = "\xF0\xD2\xC9\xD7\xC5\xD4";
  const char* win = "\xCF\xF0\xE8\xE2\xE5\xF2";
  std::vector<Breaks> cases;
  for (const auto& [name, breaks] : std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"LF", {"\n", "\n", "\n"}},
           {"CR LF", {"\r\n", "\r\n", "\r\n"}},
           {"mixed, a lone CR among them", {"\r\n", "\n", "\r"}},
           {"none at the end", {"\n", "\n", ""}},
       }) {
    cases.push_back({name, Lines(koi_head, koi, breaks), Lines(win_head, win, breaks)});
  }
  return cases;
}

const std::string kCrLfConverted =
    Lines("<meta charset=WINDOWS-1251>", "\xCF\xF0\xE8\xE2\xE5\xF2", {"\r\n", "\r\n", "\r\n"});

TEST(LineBreaks, ARunAndTheFilterKeepEachPagesBreaksByteForByte) {
  for (const Breaks& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "page.htm", c.page);
    const auto run = RunRecode(dir.path(), {"--to", "windows-1251", "--no-journal", "page.htm"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "page.htm"), c.converted);

    const testing_support::Filtered filtered =
        testing_support::RunFilterOn(dir, c.page, {"--to", "windows-1251", "-"});
    EXPECT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.out, c.converted);
    // A page with nothing to convert comes out of the filter as it went in.
    const testing_support::Filtered same =
        testing_support::RunFilterOn(dir, c.converted, {"--to", "windows-1251", "-"});
    EXPECT_EQ(same.out, c.converted);
  }
}

TEST(LineBreaks, CrLfMakesEveryBreakCrLfAsTheWindowWrites) {
  for (const Breaks& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "page.htm", c.page);
    WriteFile(dir / "done.htm", c.converted);
    const auto run = RunRecode(
        dir.path(), {"--to", "windows-1251", "--crlf", "--no-journal", "page.htm", "done.htm"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The last line's missing break stays missing: only breaks change.
    const bool last_break = c.page.ends_with('\n') || c.page.ends_with('\r');
    const std::string want =
        last_break ? kCrLfConverted : kCrLfConverted.substr(0, kCrLfConverted.size() - 2);
    EXPECT_EQ(ReadFile(dir / "page.htm"), want);
    EXPECT_EQ(ReadFile(dir / "done.htm"), want);
    const bool all_crlf = c.converted == want;
    EXPECT_EQ(run.out, "converted page.htm\n" +
                           std::string(all_crlf ? "already windows-1251" : "saved") +
                           " done.htm\n2 files: 1 converted, " +
                           (all_crlf ? "1 already windows-1251, 0 saved" : "1 saved") +
                           ", 0 skipped, 0 failed\n");

    const testing_support::Filtered filtered =
        testing_support::RunFilterOn(dir, c.page, {"--to", "windows-1251", "--crlf", "-"});
    EXPECT_EQ(filtered.out, want);
  }
}

// Nothing to convert and breaks kept: the file is not even opened for writing,
// so its inode and change time stay.
TEST(LineBreaks, APageThatWouldNotChangeIsNotWritten) {
  for (const Breaks& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "page.htm", c.converted);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "page.htm").c_str(), &before), 0);
    const auto run = RunRecode(dir.path(), {"--to", "windows-1251", "page.htm"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "already windows-1251 page.htm\n1 file: 0 converted, 1 already windows-1251, 0 "
              "saved, 0 skipped, 0 failed\n");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "page.htm").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(ReadFile(dir / "page.htm"), c.converted);
  }
}

// A style sheet that declares nothing gets its @charset line with the sheet's
// own break, not CR LF.
TEST(LineBreaks, AnAddedCharsetLineEndsWithTheSheetsOwnBreak) {
  TempDir dir;
  // "Привет" in Windows-1251 in a comment, read from its content.
  WriteFile(dir / "a.css",
            "/* \xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0, \xEA\xE0\xEA "
            "\xE4\xE5\xEB\xE0? \xC2\xF1\xE5 \xF5\xEE\xF0\xEE\xF8\xEE */\nb {}\n");
  const auto run =
      RunRecode(dir.path(), {"--to", "utf-8", "--detect", "--no-journal", "--ext", "css", "."});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::string css = ReadFile(dir / "a.css");
  EXPECT_EQ(css.substr(0, css.find('/')), "@charset \"UTF-8\";\n");
  EXPECT_EQ(css.find('\r'), std::string::npos);
}

}  // namespace
