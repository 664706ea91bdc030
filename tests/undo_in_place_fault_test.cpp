// An undo that fails part way through writing a page of several names back
// where it stands (a full disk, a file size limit): the page is not left
// mixed, it holds the run's bytes whole again and the undo says it failed.
// An undo whose manifest takes no further line once pages are back tells
// them back all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Converts paths to target with a journal under root; the run's id.
std::string JournaledRun(const std::vector<std::string>& paths, convert::Charset target,
                         const std::string& root) {
  convert::UndoJournal journal(root);
  convert::RunOptions options;
  options.target = target;
  convert::RecodeFiles(
      paths, options, 1, {},
      [](std::size_t, const convert::FileReport& report) {
        ASSERT_FALSE(report.failed) << report.error;
      },
      &journal);
  return journal.Id();
}

TEST(UndoInPlaceFault, AWriteBackThatFailsLeavesThePageWhole) {
  TempDir site;
  TempDir state;
  // UTF-8 letters take two bytes, KOI8-R one: the page shrinks when converted.
  std::string page = "<meta charset=utf-8>\n";
  for (int i = 0; i < 2000; ++i) page += "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n";
  WriteFile(site / "page.htm", page);
  ASSERT_EQ(::link((site / "page.htm").c_str(), (site / "other.htm").c_str()), 0);
  const std::string root = state / "undo/";
  const std::string id = JournaledRun({site / "page.htm"}, convert::Charset::kKoi8r, root);
  const std::string converted = ReadFile(site / "page.htm");
  ASSERT_LT(converted.size(), page.size());

  std::string why;
  std::optional<convert::OpenRun> open = convert::OpenJournalRun(root, id, why);
  ASSERT_TRUE(open) << why;
  convert::UndoLeft left;
  std::vector<convert::UndoOutcome> outcomes;
  bool all_back = true;
  {
    // Room for the converted page, not for the original.
    const testing_support::FileSizeLimit limit(converted.size() + 4096);
    ASSERT_TRUE(limit.ok());
    all_back = convert::UndoJournalRun(
        *open,
        [&](const convert::JournalEntry&, const convert::UndoReport& report) {
          outcomes.push_back(report.outcome);
        },
        left);
  }
  EXPECT_FALSE(all_back);
  EXPECT_EQ(outcomes, std::vector<convert::UndoOutcome>{convert::UndoOutcome::kFailed});
  EXPECT_EQ(ReadFile(site / "page.htm"), converted) << "left mixed";
  EXPECT_EQ(ReadFile(site / "other.htm"), converted);

  // With room again, the next undo gives the original back.
  open.reset();
  open = convert::OpenJournalRun(root, id, why);
  ASSERT_TRUE(open) << why;
  EXPECT_TRUE(convert::UndoJournalRun(
      *open, [](const convert::JournalEntry&, const convert::UndoReport&) {}, left));
  EXPECT_EQ(ReadFile(site / "page.htm"), page);
}

// The pages go back by renames, which need no room; the manifest has room
// for their begun lines and no more, so no page can be noted back.
TEST(UndoInPlaceFault, PagesBackWhoseNotesCannotBeWrittenAreToldBack) {
  TempDir site;
  TempDir state;
  const std::string page = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";
  constexpr int kPages = 8;  // numbered 1 to 8: each begun line is as long
  std::vector<std::string> paths;
  for (int i = 0; i < kPages; ++i) {
    paths.push_back(site / ("p" + std::to_string(i) + ".htm"));
    WriteFile(paths.back(), page);
  }
  const std::string root = state / "undo/";
  const std::string id = JournaledRun(paths, convert::Charset::kUtf8, root);
  ASSERT_NE(ReadFile(paths[0]), page);
  std::string why;
  std::optional<convert::OpenRun> open = convert::OpenJournalRun(root, id, why);
  ASSERT_TRUE(open) << why;
  struct stat manifest {};
  ASSERT_EQ(::stat((root + id + "/manifest").c_str(), &manifest), 0);
  const std::size_t begun_line = std::string("U\t1\t0123456789abcdef\n").size();
  convert::UndoLeft left;
  std::size_t restored = 0;
  bool all_back = true;
  {
    const testing_support::FileSizeLimit limit(manifest.st_size + kPages * begun_line);
    ASSERT_TRUE(limit.ok());
    EXPECT_NO_THROW(all_back = convert::UndoJournalRun(
                        *open,
                        [&](const convert::JournalEntry&, const convert::UndoReport& report) {
                          restored += report.outcome == convert::UndoOutcome::kRestored;
                        },
                        left));
  }
  EXPECT_EQ(restored, std::size_t{kPages}) << "pages back but not told";
  for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), page);
  EXPECT_FALSE(all_back);
  // A write error, not damage: told as the system's error.
  EXPECT_TRUE(left.problems.empty());
  ASSERT_EQ(left.errors.size(), 1u);
  EXPECT_NE(left.errors[0].find("manifest: Stream write error"), std::string::npos)
      << left.errors[0];

  // The next opening finds them back, notes them, and the run goes.
  open.reset();
  open = convert::OpenJournalRun(root, id, why);
  ASSERT_TRUE(open) << why;
  convert::UndoLeft again;
  EXPECT_TRUE(convert::UndoJournalRun(
      *open, [](const convert::JournalEntry&, const convert::UndoReport&) {}, again));
  for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), page);
  EXPECT_TRUE(convert::JournalRunIds(root).empty());
}

}  // namespace
