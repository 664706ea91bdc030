// The filter on a page over the 64 MiB cap: streamed in pieces, the decision
// taken from its head; a fault after output began ends the output there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "cli/command_line.h"
#include "cli/filter_run.h"
#include "convert/page/document.h"
#include "convert/page_pieces.h"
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
  const std::string line_out = "<p title=\"\xCF\xF0\">\xCF\xF0\xE8\xE2\xE5\xF2 &#178;</p>\n";
  const std::size_t lines = convert::kMemoCapacity / line.size() + 20000;
  std::string page = head;
  page.reserve(head.size() + lines * line.size());
  for (std::size_t i = 0; i < lines; ++i) page += line;

  const Filtered run = Filter(page);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string head_out =
      "<meta charset=WINDOWS-1251>\n<script>\nvar q = '\\u00B2';\n</script>\n";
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

// Through a pipe a page's pieces are converted before its length is known:
// whatever it proves to be, it comes out as it does from a file, where the
// length is known at once.
TEST(FilterThroughPipe, EndsAsFromAFileWhereverThePageProvesToEnd) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kCap = convert::kMemoCapacity;
  const std::string line = "<p>\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C</p>\n";  // "жизнь"
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t fault_at;  // 0: none
    char fault;
    int status;
  };
  const Case cases[] = {
      {"short, converted", 3 * kMiB, 0, 0, 0},
      {"short, not UTF-8 past its first pieces", 3 * kMiB, 2 * kMiB, '\xFF', 1},
      {"short, a zero byte past its first pieces", 3 * kMiB, 2 * kMiB, '\0', 1},
      {"long, not UTF-8 within the head", kCap + 2 * kMiB, 20 * kMiB, '\xFF', 1},
      {"long, not UTF-8 just past the head", kCap + 2 * kMiB, kCap + kMiB / 2, '\xFF', 1},
  };
  TempDir dir;
  const std::vector<std::string> args = {"--to", "koi8-r", "-"};
  // On two cores less of the head is converted ahead: once on all the cores
  // there are, once on two of them.
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two);
  }
  for (const cpu_set_t* cores : {&all, &two})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(CPU_COUNT(cores));
      ASSERT_EQ(::sched_setaffinity(0, sizeof *cores, cores), 0);
      std::string page = "<meta charset=utf-8>\n";
      page.reserve(c.size + line.size());
      while (page.size() < c.size) page += line;
      if (c.fault_at != 0) page[page.find("<p>", c.fault_at) + 3] = c.fault;

      const Filtered piped = testing_support::RunFilterThroughPipe(dir, page, args);
      const Filtered filed = testing_support::RunFilterOn(dir, page, args);
      EXPECT_EQ(piped.status, c.status) << piped.err;
      EXPECT_EQ(piped.status, filed.status);
      EXPECT_EQ(piped.err, filed.err);
      EXPECT_EQ(piped.out.size(), filed.out.size());
      EXPECT_TRUE(piped.out == filed.out);
      if (c.size > kCap && c.fault_at != 0) {
        // The pieces before the fault's are out, converted: each line a byte
        // shorter for each of its five letters.
        const double came = static_cast<double>(piped.out.size()) *
                            static_cast<double>(line.size()) / static_cast<double>(line.size() - 5);
        EXPECT_GT(came, static_cast<double>(c.fault_at - 2 * kMiB));
        EXPECT_LT(came, static_cast<double>(c.fault_at));
      }
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

// Through a pipe whose writer then pauses without closing, a page the
// conversion gives up on ends the filter at once: it does not wait for the
// rest of the page.
TEST(FilterLongPageThroughPipe, EndsAtOnceWhenTheConversionGivesUp) {
  constexpr std::size_t kPiece = cli::kFilterPiece;
  std::string page = "<meta charset=utf-8>\n";
  const std::string line = "<p>\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C</p>\n";  // "жизнь"
  while (page.size() < convert::kMemoCapacity + (std::size_t{3} << 20)) page += line;
  // Not UTF-8, in the last piece that can be cut before the end of what is
  // written: the reading has gone on to wait for more when it is converted.
  std::size_t last_cut = 0;
  for (std::size_t start = 0; page.size() - start >= kPiece + kPiece / 4;) {
    last_cut = start;
    start += convert::PieceEnd(std::string_view(page).substr(start), kPiece);
  }
  page[last_cut + kPiece / 2] = '\xFF';

  ::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::promise<void> release;
  std::thread writer([&page, write_end = ends[1], released = release.get_future()] {
    for (std::string_view left = page; !left.empty();) {
      const ssize_t n = ::write(write_end, left.data(), left.size());
      if (n <= 0) break;
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    released.wait();  // the writer pauses, the pipe still open
    ::close(write_end);
  });
  TempDir dir;
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const cli::CommandLine command = cli::ParseCommandLine({"--to", "koi8-r", "-"});
  std::ostringstream err;
  auto run = std::async(std::launch::async,
                        [&] { return cli::RunFilter(command.options, ends[0], out, err); });
  const bool ended = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release.set_value();  // a filter that waits for the rest gets its end now
  const int status = run.get();
  ::close(ends[0]);
  writer.join();
  ::close(out);
  EXPECT_TRUE(ended) << "the filter waited for the writer";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.str().find("error -: "), 0u) << err.str();
  EXPECT_NE(err.str().find("output ends here"), std::string::npos) << err.str();
}

}  // namespace
