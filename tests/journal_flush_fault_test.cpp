// tarvolin-recode on a disk that loses a write: when the journal's own folder
// cannot be flushed, a new run could vanish in a power cut with the old pages
// it kept, so no page is changed, the run is not left behind, and the failure
// is told. An undo whose page's folder cannot be flushed keeps the run, and
// says it failed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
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
    ::unsetenv("TARVOLIN_FAIL_FLUSH_ONCE");
    ::unsetenv("TARVOLIN_FAIL_READ");
  }

  std::string root() const { return state / "tarvolin/undo"; }

  RecodeEnd RunFailing(const std::string& path,
                       const std::vector<std::string>& args = {"--to", "utf-8", "page.htm"}) {
    ::setenv("LD_PRELOAD", FLUSH_FAULT, 1);
    ::setenv("TARVOLIN_FAIL_FLUSH", path.c_str(), 1);
    const RecodeEnd end = RunRecode(site.path(), args);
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

// The page is back under its name, but its folder never reached the disk: a
// power cut could take the page back to its converted name, so the run, the
// only other name of its old bytes' way back, stays, and the undo says so.
TEST_F(FlushFault, AnUndoWhosePageFolderCannotBeFlushedKeepsTheRun) {
  ::mkdir((site / "a").c_str(), 0755);
  ::mkdir((site / "b").c_str(), 0755);
  WriteFile(site / "a/one.htm", kPage);
  WriteFile(site / "b/two.htm", kPage);
  ASSERT_EQ(RunRecode(site.path(), {"--to", "utf-8", "-r", "."}).status, 0);
  const RecodeEnd undo = RunFailing(site / "b", {"--undo"});
  EXPECT_EQ(undo.status, 1) << undo.out << undo.err;
  EXPECT_NE(undo.err.find("b/two.htm: Stream write error: Input/output error"), std::string::npos)
      << undo.err;
  EXPECT_NE(undo.out.find("2 restored, 0 changed since the run, 1 failed"), std::string::npos)
      << undo.out;
  EXPECT_EQ(ReadFile(site / "a/one.htm"), kPage);
  const RecodeEnd runs = RunRecode(site.path(), {"--list-runs"});
  EXPECT_NE(runs.out, "") << "the run left the journal";
  // Once the disk keeps its writes, the undo ends.
  const RecodeEnd again = RunRecode(site.path(), {"--undo"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(ReadFile(site / "b/two.htm"), kPage);
  EXPECT_EQ(RunRecode(site.path(), {"--list-runs"}).out, "");
}

// A flush that fails once: the undo's last look finds the page back, flushes
// its folder, and counts it restored, not failed.
TEST_F(FlushFault, APageWhoseFolderFlushFailsOnceIsRestoredInTheEnd) {
  ::mkdir((site / "b").c_str(), 0755);
  WriteFile(site / "b/two.htm", kPage);
  ASSERT_EQ(RunRecode(site.path(), {"--to", "utf-8", "-r", "."}).status, 0);
  ::setenv("TARVOLIN_FAIL_FLUSH_ONCE", "1", 1);
  const RecodeEnd undo = RunFailing(site / "b", {"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_NE(undo.out.find("2 restored, 0 changed since the run, 0 failed"), std::string::npos)
      << undo.out;
  EXPECT_EQ(ReadFile(site / "b/two.htm"), kPage);
  EXPECT_EQ(RunRecode(site.path(), {"--list-runs"}).out, "");
}

// A kept file the disk cannot read is named with the system's reason, not
// taken for one that is not what the run kept; the page waits for the next undo.
TEST_F(FlushFault, AKeptFileTheDiskCannotReadIsToldWithTheSystemsReason) {
  ASSERT_EQ(RunRecode(site.path(), {"--to", "utf-8", "page.htm"}).status, 0);
  const RecodeEnd runs = RunRecode(site.path(), {"--list-runs"});
  const std::string id = runs.out.substr(0, runs.out.find(' '));
  const std::string kept = root() + "/" + id + "/k0/1";
  ASSERT_TRUE(platform::IsRegularFile(kept)) << kept;
  ::setenv("LD_PRELOAD", FLUSH_FAULT, 1);
  ::setenv("TARVOLIN_FAIL_READ", kept.c_str(), 1);
  const RecodeEnd undo = RunRecode(site.path(), {"--undo"});
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TARVOLIN_FAIL_READ");
  EXPECT_EQ(undo.status, 1) << undo.out << undo.err;
  EXPECT_NE(undo.err.find("k0/1: Input/output error"), std::string::npos) << undo.err;
  EXPECT_EQ(undo.err.find("not the file the run kept"), std::string::npos) << undo.err;
  EXPECT_NE(ReadFile(site / "page.htm"), kPage);
  EXPECT_EQ(RunRecode(site.path(), {"--undo"}).status, 0);
  EXPECT_EQ(ReadFile(site / "page.htm"), kPage);
}

}  // namespace
