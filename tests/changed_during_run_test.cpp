// Another program writing a page while a run converts it: an appender, an
// editor saving its version by a rename, each between the page's reading and
// its replacement. Nothing it wrote is lost, and the page is named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "convert/file_work.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "platform/file_error.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in KOI8-R.
const std::string kKoiPage = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";

void Append(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(file, nullptr);
  std::fputs(bytes.c_str(), file);
  std::fclose(file);
}

// An editor's save: its new version written beside the page, then renamed
// over it.
void SaveByRename(const std::string& path, const std::string& bytes) {
  WriteFile(path + ".new", bytes);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

struct Case {
  const char* name;
  bool hard_linked;  // rewritten in place instead of renamed over
  bool journaled;
  std::function<void(const std::string&)> meddle;
  std::string meddled;  // what the page holds afterwards
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ChangedDuringRun : public ::testing::TestWithParam<Case> {
 protected:
  TempDir dir_;
  TempDir state_;
};

TEST_P(ChangedDuringRun, ThePageKeepsWhatTheOtherProgramWroteAndIsNamed) {
  const Case& c = GetParam();
  const std::string page = dir_ / "page.htm";
  WriteFile(page, kKoiPage);
  if (c.hard_linked) {
    ASSERT_EQ(::link(page.c_str(), (dir_ / "other.htm").c_str()), 0);
  }

  convert::FileJob job;
  job.path = page;
  job.options.target = convert::Charset::kUtf8;
  std::mutex journal_lock;
  std::string run_id;
  {
    std::optional<convert::UndoJournal> journal;
    if (c.journaled) journal.emplace(state_ / "undo/");
    convert::Document doc;
    platform::PendingReplace pending;
    convert::FileDone done = convert::Prepare(job, doc, pending, c.journaled);
    ASSERT_FALSE(done.report.failed) << done.report.error;
    ASSERT_FALSE(pending.Empty());
    c.meddle(page);
    convert::Put(job, done, pending, journal ? &*journal : nullptr, journal_lock);

    EXPECT_TRUE(done.report.failed);
    EXPECT_FALSE(done.put_in_place);
    EXPECT_EQ(done.report.fault, platform::FileFault::kChanged);
    EXPECT_EQ(done.report.error, page + " changed while it was converted; left as it is");
    if (journal) run_id = journal->Id();
  }
  EXPECT_EQ(ReadFile(page), c.meddled);
  if (c.hard_linked) {
    EXPECT_EQ(ReadFile(dir_ / "other.htm"), c.meddled);  // still one file of two names
  }
  // No temporary file, and nothing of the page left in the journal for an
  // undo to put over the other program's bytes.
  if (c.journaled) {
    std::string why;
    std::optional<convert::OpenRun> open = convert::OpenJournalRun(state_ / "undo/", run_id, why);
    // A run that kept nothing leaves no folder at all.
    if (open) {
      for (const std::string& name : open->folder.Names()) {
        EXPECT_EQ(name, "manifest") << "a kept file is left: " << name;
      }
    }
  }
}

const std::string kAppended = kKoiPage + "appended line\n";
const std::string kEdited = "<p>the editor's version\n";

INSTANTIATE_TEST_SUITE_P(
    Meddlers, ChangedDuringRun,
    ::testing::Values(Case{"Appender", false, true,
                           [](const std::string& p) { Append(p, "appended line\n"); }, kAppended},
                      Case{"AppenderUnjournaled", false, false,
                           [](const std::string& p) { Append(p, "appended line\n"); }, kAppended},
                      Case{"RenamingEditor", false, true,
                           [](const std::string& p) { SaveByRename(p, kEdited); }, kEdited},
                      Case{"AppenderToAHardLinkedPage", true, true,
                           [](const std::string& p) { Append(p, "appended line\n"); }, kAppended}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
