// A long page converted on worker threads, each piece first cut where a tag
// opens a line and cut again where that place proves not to be plain text:
// the same bytes as the pieces PieceEnd cuts, converted one after another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/piece_pipeline.h"
#include "convert/page_pieces.h"
#include "platform/file_error.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::size_t kPiece = 64;

struct Converted {
  std::string out;
  convert::SkipReason reason = convert::SkipReason::kNone;
};

// The page cut by PieceEnd as the reader cuts a page it holds whole (a cut is
// looked for once a piece and a quarter is left) and converted piece by piece.
Converted OneAfterAnother(std::string_view page, const convert::RunOptions& options,
                          convert::Charset declared) {
  convert::PieceConverter pieces(options, declared);
  Converted converted;
  std::string out;
  while (!page.empty()) {
    std::size_t end = std::string_view::npos;
    if (page.size() >= kPiece + kPiece / 4) end = convert::PieceEnd(page, kPiece);
    if (end == std::string_view::npos) end = page.size();
    converted.reason = pieces.Convert(page.substr(0, end), out);
    if (converted.reason != convert::SkipReason::kNone) break;
    converted.out += out;
    page.remove_prefix(end);
  }
  return converted;
}

// Lines that open with a tag inside a comment, a script, a title, a style
// sheet, a value that runs over lines and a declaration: places a first cut
// may fall on that are no plain text. Windows-1251, with characters KOI8-R
// lacks («», ¶) in text, a value and a script.
std::string TrickyPage(std::size_t blocks) {
  const std::string block =
      "<p class=\"x\">\xC0\xE1\xE2 \xAB\xF2\xE5\xEA\xF1\xF2\xBB</p>\n"
      "<!-- old:\n<p>\xF1\xF2\xE0\xF0\xEE\xE5 \xB6</p>\n<div>\n-->\n"
      "<script>\nvar s = '\xAB';\n<b>\n</script>\n"
      "<a title=\"\xE4\xE2\xE5\n<b>\xF1\xF2\xF0\xEE\xEA\xE8 \xBB\">\xF1\xF1\xFB\xEB\xEA\xE0</a>\n"
      "<title>\n<i>\xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA</i>\n</title>\n"
      "<style>\n<p> { content: '\xAB' }\n</style>\n"
      "<!DOCTYPE html\n<p>>\n<meta charset=windows-1251>\n"
      "<td width=20\n<b>>\xFF</td>\n";
  std::string page = "<meta charset=windows-1251>\n";
  for (std::size_t i = 0; i < blocks; ++i) page += block;
  return page;
}

struct Piped {
  std::optional<cli::PipelineEnd> end;
  std::string out;
  bool over_capacity = false;
};

// The page through the pipeline from a file or a pipe, into a file.
Piped ThroughPipeline(const TempDir& dir, const std::string& page, bool pipe,
                      const cli::PipelineSetup& setup) {
  int in = -1;
  std::thread writer;
  if (pipe) {
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    in = ends[0];
    writer = std::thread([&page, write_end = ends[1]] {
      for (std::string_view left = page; !left.empty();) {
        const ssize_t n = ::write(write_end, left.data(), std::min<std::size_t>(left.size(), 777));
        if (n <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(write_end);
    });
  } else {
    WriteFile(dir / "in", page);
    in = ::open((dir / "in").c_str(), O_RDONLY);
  }
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Piped run;
  std::string head;
  try {
    run.end = cli::ConvertInParallel(setup, in, head, out);
  } catch (const platform::FileError& error) {
    run.over_capacity = error.fault() == platform::FileFault::kOverCapacity;
  }
  ::close(out);
  // A conversion that gave up reads no more: the writer's last writes fail.
  ::close(in);
  if (writer.joinable()) writer.join();
  run.out = ReadFile(dir / "out");
  return run;
}

class PiecePipeline : public ::testing::TestWithParam<bool> {
 protected:
  cli::PipelineSetup Setup(convert::Charset target, convert::Charset declared) {
    convert::RunOptions options;
    options.target = target;
    return {.options = options,
            .declared = declared,
            .piece_size = kPiece,
            .capacity = std::size_t{1} << 20,
            .workers = 3,
            .ring_size = 4096};
  }
  TempDir dir_;
};

TEST_P(PiecePipeline, WritesWhatPiecesCutOneAfterAnotherWrite) {
  const std::string page = TrickyPage(400);
  for (const convert::Charset target : {convert::Charset::kKoi8r, convert::Charset::kUtf8}) {
    const cli::PipelineSetup setup = Setup(target, convert::Charset::kWindows1251);
    const Converted expected = OneAfterAnother(page, setup.options, convert::Charset::kWindows1251);
    ASSERT_EQ(expected.reason, convert::SkipReason::kNone);
    const Piped run = ThroughPipeline(dir_, page, GetParam(), setup);
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->reason, convert::SkipReason::kNone);
    EXPECT_FALSE(run.end->held_back);
    EXPECT_TRUE(run.out == expected.out) << "output differs for target " << int(target);
  }
}

TEST_P(PiecePipeline, EndsWhereTheOneAfterAnotherGivesUp) {
  // In UTF-8, a character no 8-bit target holds in a tag's name, where no
  // reference may stand, a long way in.
  std::string page = "<meta charset=utf-8>\n";
  for (int i = 0; i < 300; ++i) {
    page += "<p title=\"\xD0\xB0\">\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C</p>\n<!--\n<p>\n-->\n";
  }
  page += "<p\xE2\x86\x92>x</p>\n";
  for (int i = 0; i < 50; ++i) page += "<p>\xD0\xB6</p>\n";
  const cli::PipelineSetup setup = Setup(convert::Charset::kWindows1251, convert::Charset::kUtf8);
  const Converted expected = OneAfterAnother(page, setup.options, convert::Charset::kUtf8);
  ASSERT_EQ(expected.reason, convert::SkipReason::kNoEscapeFits);
  const Piped run = ThroughPipeline(dir_, page, GetParam(), setup);
  ASSERT_TRUE(run.end.has_value());
  EXPECT_EQ(run.end->reason, convert::SkipReason::kNoEscapeFits);
  EXPECT_EQ(run.end->unwritable, U'\u2192');
  EXPECT_TRUE(run.out == expected.out) << run.out.size() << " bytes, not " << expected.out.size();
}

TEST_P(PiecePipeline, GrowsItsRoomForAPieceLongerThanIt) {
  // 20 KB without a tag opening a line, in a ring of 4 KB.
  std::string page = "<meta charset=windows-1251>\n<p>";
  page.append(20000, '\xE0');
  page += "</p>\n";
  for (int i = 0; i < 100; ++i) page += "<p>\xE0\xE1</p>\n";
  const cli::PipelineSetup setup = Setup(convert::Charset::kUtf8, convert::Charset::kWindows1251);
  const Converted expected = OneAfterAnother(page, setup.options, convert::Charset::kWindows1251);
  const Piped run = ThroughPipeline(dir_, page, GetParam(), setup);
  ASSERT_TRUE(run.end.has_value());
  EXPECT_EQ(run.end->reason, convert::SkipReason::kNone);
  EXPECT_TRUE(run.out == expected.out);
}

TEST_P(PiecePipeline, SaysSoWhenNoPlaceToCutComesWithinTheCapacity) {
  std::string lines = "<meta charset=windows-1251>\n";
  for (int i = 0; i < 100; ++i) lines += "<p>\xE0</p>\n";
  std::string page = lines + "<p>";
  page.append(100000, 'a');
  page += "</p>\n<p>x</p>\n";
  cli::PipelineSetup setup = Setup(convert::Charset::kUtf8, convert::Charset::kWindows1251);
  setup.capacity = 8192;
  const Piped run = ThroughPipeline(dir_, page, GetParam(), setup);
  EXPECT_TRUE(run.over_capacity);
  // The pieces before the stretch are out, and nothing of it.
  const Converted before = OneAfterAnother(lines, setup.options, convert::Charset::kWindows1251);
  EXPECT_FALSE(run.out.empty());
  EXPECT_EQ(before.out.rfind(run.out, 0), 0u) << run.out;
}

TEST_P(PiecePipeline, WritesNothingWhenTheHeadIsHeldBack) {
  cli::PipelineSetup setup = Setup(convert::Charset::kUtf8, convert::Charset::kWindows1251);
  setup.may_write = [] { return false; };
  const Piped run = ThroughPipeline(dir_, TrickyPage(50), GetParam(), setup);
  ASSERT_TRUE(run.end.has_value());
  EXPECT_TRUE(run.end->held_back);
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(FromFileOrPipe, PiecePipeline, ::testing::Bool());

// Each place where a tag opens a line is where PieceEnd cuts exactly when the
// piece up to it ends in plain text; the piece converts as it does alone.
TEST(PieceEndCandidate, EndsInTextWhereAndOnlyWherePieceEndCuts) {
  const std::string page = TrickyPage(3);
  convert::RunOptions options;
  options.target = convert::Charset::kKoi8r;
  convert::PieceConverter pieces(options, convert::Charset::kWindows1251);
  std::size_t in_text = 0;
  std::size_t not_in_text = 0;
  for (std::size_t at = 1; at < page.size(); ++at) {
    const std::size_t candidate = convert::PieceEndCandidate(page, at);
    if (candidate == std::string_view::npos) break;
    const std::string_view piece = std::string_view(page).substr(0, candidate);
    std::string out;
    bool ends_in_text = false;
    const convert::SkipReason reason = pieces.ConvertCandidate(piece, out, ends_in_text);
    EXPECT_EQ(ends_in_text, convert::PieceEnd(page, at) == candidate) << candidate;
    std::string alone;
    EXPECT_EQ(reason, pieces.Convert(piece, alone));
    EXPECT_TRUE(out == alone) << candidate;
    ++(ends_in_text ? in_text : not_in_text);
    at = candidate;
  }
  EXPECT_GT(in_text, 10u);
  EXPECT_GT(not_in_text, 10u);
}

}  // namespace
