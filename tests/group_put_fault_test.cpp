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
    for (const int jobs : {2, 4, 8}) {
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

}  // namespace
