// Files put in place together, on a disk that loses a write. A run that stops
// at an error stops at the first file that fails, every file reported before
// it standing on disk and none after it changed; a run that goes on past
// errors loses only that file, the files put in place in the same group
// included. Run with the flush fault preloaded (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::FileReport;
using testing_support::kHelloKoi;
using testing_support::kHelloWin;
using testing_support::Page;
using testing_support::ReadFile;
using testing_support::WriteFile;
using TempFolder = testing_support::TempDir;

// Pages of folder a, one page of folder b among them, whose folder cannot be
// flushed: files ready at once share their flushes, yet only b's page fails.
TEST(GroupPut, AFolderThatCannotBeFlushedFailsItsPageAlone) {
  constexpr std::size_t kFailing = 23;
  constexpr std::size_t kPages = 60;
  const std::string converted = Page("WINDOWS-1251", kHelloWin, "\r\n");
  const std::string original = Page("koi8-r", kHelloKoi);
  for (const bool stop_at_error : {true, false}) {
    for (const int jobs : {1, 2, 4, 8}) {
      const std::string label =
          std::string(stop_at_error ? "stopping" : "going on") + ", jobs " + std::to_string(jobs);
      TempFolder dir;
      ::mkdir((dir / "a").c_str(), 0755);
      ::mkdir((dir / "b").c_str(), 0755);
      std::vector<std::string> paths;
      for (std::size_t i = 0; i < kPages; ++i) {
        const std::string folder = i == kFailing ? "b/" : "a/";
        paths.push_back(dir / (folder + "p" + std::to_string(i) + ".htm"));
        WriteFile(paths.back(), original);
      }
      ::setenv("TARVOLIN_FAIL_FLUSH", (dir / "b").c_str(), 1);
      std::vector<std::pair<std::size_t, FileReport>> reported;
      {
        convert::UndoJournal journal(dir / "journal/");
        convert::BatchSteps steps;
        steps.count = paths.size();
        steps.path = [&](std::size_t i) { return paths[i]; };
        steps.before = [](std::size_t) { return true; };
        steps.options = [](std::size_t) {
          return convert::RunOptions{.target = convert::Charset::kWindows1251};
        };
        steps.done = [&](std::size_t i, const FileReport& report) {
          reported.emplace_back(i, report);
          // What is reported done is on disk by now.
          if (!report.failed) {
            EXPECT_EQ(ReadFile(paths[i]), converted) << label << ' ' << i;
          }
        };
        steps.journal = &journal;
        convert::Document doc;
        EXPECT_EQ(convert::RunBatch(steps, doc, jobs, stop_at_error),
                  stop_at_error ? kFailing + 1 : kPages)
            << label;
      }
      ::unsetenv("TARVOLIN_FAIL_FLUSH");
      ASSERT_EQ(reported.size(), stop_at_error ? kFailing + 1 : kPages) << label;
      for (std::size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].first, i) << label;
        EXPECT_EQ(reported[i].second.failed, i == kFailing) << label << ' ' << i;
      }
      EXPECT_NE(reported[kFailing].second.error.find("Stream write error"), std::string::npos)
          << label << ": " << reported[kFailing].second.error;
      // The failing page is back in its old bytes; after it, a run that stops
      // changed nothing, one that goes on converted everything.
      EXPECT_EQ(ReadFile(paths[kFailing]), original) << label;
      for (std::size_t i = kFailing + 1; i < paths.size(); ++i) {
        EXPECT_EQ(ReadFile(paths[i]), stop_at_error ? original : converted) << label << ' ' << i;
      }
    }
  }
}

// The undo shares its flushes the same way: the page whose folder cannot be
// flushed is reported failed and stays in the run, every other page is back,
// and once the disk works again the next undo finds that page back and ends
// the run.
TEST(GroupPut, AnUndoKeepsInTheRunAPageWhoseFolderCannotBeFlushed) {
  constexpr std::size_t kFailing = 23;
  for (const int jobs : {1, 4}) {
    const std::string label = "jobs " + std::to_string(jobs);
    TempFolder dir;
    ::mkdir((dir / "a").c_str(), 0755);
    ::mkdir((dir / "b").c_str(), 0755);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 60; ++i) {
      paths.push_back(dir / ((i == kFailing ? "b/p" : "a/p") + std::to_string(i) + ".htm"));
      WriteFile(paths.back(), Page("koi8-r", kHelloKoi));
    }
    const std::string root = dir / "journal/";
    std::string id;
    {
      convert::UndoJournal journal(root);
      id = journal.Id();
      convert::RecodeFiles(
          paths, convert::RunOptions{.target = convert::Charset::kWindows1251}, jobs, {},
          [&](std::size_t, const FileReport& report) { ASSERT_FALSE(report.failed) << label; },
          &journal);
    }
    std::string why;
    std::optional<convert::OpenRun> open = convert::OpenJournalRun(root, id, why);
    ASSERT_TRUE(open) << why;
    std::vector<std::string> failed;
    std::size_t back = 0;
    convert::UndoLeft left;
    ::setenv("TARVOLIN_FAIL_FLUSH", (dir / "b").c_str(), 1);
    const bool all_back = convert::UndoJournalRun(
        *open,
        [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
          if (report.outcome == convert::UndoOutcome::kRestored) {
            ++back;
            EXPECT_EQ(ReadFile(entry.old_path), Page("koi8-r", kHelloKoi)) << label;
          } else {
            failed.push_back(entry.old_path + " " + report.error);
          }
        },
        left, {}, jobs);
    ::unsetenv("TARVOLIN_FAIL_FLUSH");
    EXPECT_FALSE(all_back) << label;
    EXPECT_EQ(back, paths.size() - 1) << label;
    ASSERT_EQ(failed.size(), 1u) << label;
    EXPECT_EQ(failed[0].rfind(paths[kFailing] + " Stream write error", 0), 0u)
        << label << ": " << failed[0];

    open.reset();
    open = convert::OpenJournalRun(root, id, why);
    ASSERT_TRUE(open) << label << ": the run left the journal: " << why;
    std::vector<convert::UndoOutcome> again;
    EXPECT_TRUE(convert::UndoJournalRun(
        *open,
        [&](const convert::JournalEntry&, const convert::UndoReport& report) {
          again.push_back(report.outcome);
        },
        left, {}, jobs))
        << label;
    EXPECT_EQ(again, std::vector<convert::UndoOutcome>{convert::UndoOutcome::kNotReplaced})
        << label;
    for (const std::string& path : paths) {
      EXPECT_EQ(ReadFile(path), Page("koi8-r", kHelloKoi)) << label << ' ' << path;
    }
  }
}

}  // namespace
