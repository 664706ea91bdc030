// Files put in place together in list order, on a disk that loses a write:
// the run still stops at the first file that fails, every file reported
// before it stands on disk, and none after it changes. Run with the flush
// fault preloaded (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "convert/journal/undo_journal.h"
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
// flushed: files ready at once share their flushes, yet b's page ends the run.
TEST(GroupPut, AFolderThatCannotBeFlushedEndsTheRunAtItsPage) {
  constexpr std::size_t kFailing = 23;
  for (const int jobs : {2, 4, 8}) {
    const std::string label = "jobs " + std::to_string(jobs);
    TempFolder dir;
    ::mkdir((dir / "a").c_str(), 0755);
    ::mkdir((dir / "b").c_str(), 0755);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 60; ++i) {
      const std::string folder = i == kFailing ? "b/" : "a/";
      paths.push_back(dir / (folder + "p" + std::to_string(i) + ".htm"));
      WriteFile(paths.back(), Page("koi8-r", kHelloKoi));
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
          EXPECT_EQ(ReadFile(paths[i]), Page("WINDOWS-1251", kHelloWin, "\r\n")) << label << i;
        }
      };
      steps.journal = &journal;
      convert::Document doc;
      EXPECT_EQ(convert::RunBatch(steps, doc, jobs, true), kFailing + 1) << label;
    }
    ::unsetenv("TARVOLIN_FAIL_FLUSH");
    ASSERT_EQ(reported.size(), kFailing + 1) << label;
    for (std::size_t i = 0; i < reported.size(); ++i) {
      EXPECT_EQ(reported[i].first, i) << label;
      EXPECT_EQ(reported[i].second.failed, i == kFailing) << label << ' ' << i;
    }
    EXPECT_NE(reported.back().second.error.find("Stream write error"), std::string::npos)
        << label << ": " << reported.back().second.error;
    for (std::size_t i = kFailing + 1; i < paths.size(); ++i) {
      EXPECT_EQ(ReadFile(paths[i]), Page("koi8-r", kHelloKoi)) << label << ' ' << i;
    }
  }
}

}  // namespace
