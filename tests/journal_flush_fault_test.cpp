// tarvolin-recode on a disk that loses a write: when the journal's own folder
// cannot be flushed, a new run could vanish in a power cut with the old pages
// it kept, so no page is changed, the run is not left behind, and the failure
// is told.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RecodeEnd;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kPage = "<meta charset=windows-1251><p>\xCF\xF0\xE8\xE2\xE5\xF2\n";

class FlushFault : public ::testing::Test {
 protected:
  FlushFault() {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    // The fault comes before the sanitizer's library.
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    ::mkdir((state / "tarvolin").c_str(), 0700);
    ::mkdir(root().c_str(), 0700);
    WriteFile(site / "page.htm", kPage);
  }
  ~FlushFault() override {
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARVOLIN_FAIL_FLUSH");
  }

  std::string root() const { return state / "tarvolin/undo"; }

  RecodeEnd RunFailing(const std::string& path) {
    ::setenv("LD_PRELOAD", FLUSH_FAULT, 1);
    ::setenv("TARVOLIN_FAIL_FLUSH", path.c_str(), 1);
    const RecodeEnd end = RunRecode(site.path(), {"--to", "utf-8", "page.htm"});
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARVOLIN_FAIL_FLUSH");
    return end;
  }

  TempDir state;
  TempDir site;
};

TEST_F(FlushFault, AJournalFolderThatCannotBeFlushedChangesNoPage) {
  const RecodeEnd end = RunFailing(root());
  EXPECT_EQ(end.status, 1) << end.out << end.err;
  EXPECT_NE(end.err.find("Input/output error"), std::string::npos) << end.err;
  EXPECT_EQ(ReadFile(site / "page.htm"), kPage);
  const RecodeEnd runs = RunRecode(site.path(), {"--list-runs"});
  EXPECT_EQ(runs.status, 0) << runs.err;
  EXPECT_EQ(runs.out, "") << "no run left behind";
  // Once the disk keeps its writes, the run goes through and can be undone.
  const RecodeEnd again = RunRecode(site.path(), {"--to", "utf-8", "page.htm"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(ReadFile(site / "page.htm"), kPage);
  EXPECT_EQ(RunRecode(site.path(), {"--undo"}).status, 0);
  EXPECT_EQ(ReadFile(site / "page.htm"), kPage);
}

}  // namespace
