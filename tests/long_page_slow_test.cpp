// One size rule: a page that grows past the whole-page capacity as it is
// converted, and one longer than it from the start, are converted by the batch
// as the filter converts them.
#include <gtest/gtest.h>

#include <cstdlib>

#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "cli/recode_run.h"
#include "cli/undo_command.h"
#include "convert/page/document.h"
#include "convert/run_setup.h"
#include "tests/support/run_filter.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Filtered;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct LongPage {
  std::string page;
  std::string expected;  // the page as the conversion must write it
};

// A page of about size bytes: a head, then the same line again and again.
LongPage Repeated(std::size_t size, const std::string& head, const std::string& head_out,
                  const std::string& line, const std::string& line_out) {
  LongPage long_page{head, head_out};
  const std::size_t lines = size / line.size();
  long_page.page.reserve(head.size() + lines * line.size());
  long_page.expected.reserve(head_out.size() + lines * line_out.size());
  for (std::size_t i = 0; i < lines; ++i) {
    long_page.page += line;
    long_page.expected += line_out;
  }
  return long_page;
}

// The batch run on the page saved in dir, then the filter on the same bytes.
void ExpectBatchAndFilterWrite(const LongPage& long_page, const std::string& target) {
  TempDir dir;
  WriteFile(dir / "long.htm", long_page.page);
  const Filtered filtered =
      testing_support::RunFilterOn(dir, long_page.page, {"--to", target, "-"});
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  EXPECT_TRUE(filtered.out == long_page.expected) << "the filter wrote " << filtered.out.size();

  const cli::CommandLine command =
      cli::ParseCommandLine({"--to", target, "--no-journal", dir / "long.htm"});
  std::ostringstream out, err;
  const int status = cli::RunRecode(command.options, {out, err, false, 1, nullptr, {}});
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(out.str(), "converted " + (dir / "long.htm") +
                           "\n1 file: 1 converted, 0 saved, 0 skipped, 0 failed\n");
  EXPECT_TRUE(ReadFile(dir / "long.htm") == long_page.expected) << "the batch wrote otherwise";
}

// 50 MiB of Windows-1251 doubles in UTF-8: past the capacity a page is read
// with, and still converted.
TEST(LongPage, FiftyMebibytesIntoUtf8) {
  const LongPage page =
      Repeated(std::size_t{50} << 20, "<meta charset=windows-1251>\n", "<meta charset=UTF-8>\n",
               "<p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 \xB9 1</p>\n",  // "Привет, мир № 1"
               "<p>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80 "
               "\xE2\x84\x96 1</p>\n");
  ASSERT_GT(page.expected.size(), convert::kMemoCapacity);
  ExpectBatchAndFilterWrite(page, "utf-8");
}

// 70 MiB of KOI8-R, longer than the capacity as it stands.
const LongPage& SeventyMebibytes() {
  static const LongPage page =
      Repeated(std::size_t{70} << 20, "<meta charset=koi8-r>\n", "<meta charset=WINDOWS-1251>\n",
               "<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>\n",  // "Привет"
               "<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>\n");
  return page;
}

TEST(LongPage, SeventyMebibytesBetweenEightBitEncodings) {
  ExpectBatchAndFilterWrite(SeventyMebibytes(), "windows-1251");
}

// Any page the batch converts can be taken back, however long.
TEST(LongPage, SeventyMebibytesAreUndoneByteForByte) {
  TempDir dir, state;
  WriteFile(dir / "long.htm", SeventyMebibytes().page);
  // A journal of this test's own, so that the last run is this one.
  ASSERT_EQ(::setenv("XDG_STATE_HOME", state.path().c_str(), 1), 0);
  std::ostringstream out, err;
  const cli::RunContext context{out, err, false, 1, nullptr, convert::JournalRoot()};
  const cli::CommandLine command =
      cli::ParseCommandLine({"--to", "windows-1251", dir / "long.htm"});
  ASSERT_EQ(cli::RunRecode(command.options, context), 0) << err.str();
  ASSERT_TRUE(ReadFile(dir / "long.htm") == SeventyMebibytes().expected);
  EXPECT_EQ(cli::RunUndo({dir.path()}, context), 0) << err.str();
  EXPECT_TRUE(ReadFile(dir / "long.htm") == SeventyMebibytes().page) << "not the page as it was";
}

}  // namespace
