// The filter on a page over the 64 MiB cap: streamed in pieces, the decision
// taken from its head; a fault after output began ends the output there.
#include <gtest/gtest.h>

#include <string>

#include "cli/command_line.h"
#include "convert/page/document.h"
#include "tests/support/run_filter.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Filtered;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A page over the cap comes from a file, whose length is known at once, or
// through a pipe, whose head is read before the decision.
class FilterLongPage : public ::testing::TestWithParam<bool> {
 protected:
  Filtered Filter(const std::string& page) {
    const std::vector<std::string> args = {"--to", "windows-1251", "-"};
    return GetParam() ? testing_support::RunFilterThroughPipe(dir_, page, args)
                      : testing_support::RunFilterOn(dir_, page, args);
  }
  TempDir dir_;
};

TEST_P(FilterLongPage, StreamsAPageOverTheCapAsItsHeadDeclares) {
  // "Привет" and ² in KOI8-R, ² written as a reference in text and as an
  // escape in the script.
  const std::string head = "<meta charset=koi8-r>\n<script>\nvar q = '\x9D';\n</script>\n";
  const std::string line = "<p title=\"\xF0\xD2\">\xF0\xD2\xC9\xD7\xC5\xD4 \x9D</p>\n";
  const std::string line_out = "<p title=\"\xCF\xF0\">\xCF\xF0\xE8\xE2\xE5\xF2 &#178;</p>\r\n";
  const std::size_t lines = convert::kMemoCapacity / line.size() + 20000;
  std::string page = head;
  page.reserve(head.size() + lines * line.size());
  for (std::size_t i = 0; i < lines; ++i) page += line;

  const Filtered run = Filter(page);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string head_out =
      "<meta charset=WINDOWS-1251>\r\n<script>\r\nvar q = '\\u00B2';\r\n</script>\r\n";
  ASSERT_EQ(run.out.size(), head_out.size() + lines * line_out.size());
  EXPECT_EQ(run.out.substr(0, head_out.size()), head_out);
  bool all_same = true;
  for (std::size_t at = head_out.size(); at < run.out.size() && all_same; at += line_out.size()) {
    all_same = run.out.compare(at, line_out.size(), line_out) == 0;
  }
  EXPECT_TRUE(all_same);

  // A zero byte past the head: what came before is out, then the error.
  page[page.size() - 10] = '\0';
  const Filtered cut = Filter(page);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "error -: holds a zero byte; output ends here\n");
  EXPECT_LT(cut.out.size(), head_out.size() + lines * line_out.size());
  EXPECT_GT(cut.out.size(), convert::kMemoCapacity);

  // One within the head, however far past the first pieces: the page is no
  // text, and comes out as it came.
  page[page.size() - 10] = 'x';
  page[convert::kMemoCapacity - 5] = '\0';
  const Filtered binary = Filter(page);
  EXPECT_EQ(binary.status, 1);
  EXPECT_EQ(binary.err.rfind("skipped -: ", 0), 0u) << binary.err;
  EXPECT_TRUE(binary.out == page);
}

// A page over the cap with no tag opening a line after its first megabyte
// cannot be cut: nothing is written, and the message says why.
TEST_P(FilterLongPage, SaysSoWhenNoPieceCanBeCut) {
  std::string page = "<meta charset=koi8-r>\n<p>";
  page.append(convert::kMemoCapacity + 4096, 'a');
  page += "</p>\n";
  const Filtered run = Filter(page);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error -: no tag opens a line within 64 MiB, the most converted at once (break the "
            "page into shorter lines); output ends here\n");
}

INSTANTIATE_TEST_SUITE_P(FromFileOrPipe, FilterLongPage, ::testing::Bool());

}  // namespace
