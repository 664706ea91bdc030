// Which run --undo takes: the one named, the newest that touched a PATH, or,
// bare, the newest run of pages in the working folder or below it, said in
// its first line; --undo --dry-run tells what it would restore and writes
// nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::WriteFile;

// A page before the run to UTF-8 and after it: "Привет" in KOI8-R, then UTF-8.
const std::string kKoi = "<meta charset=koi8-r>\n<p>\xF0\xD2\xC9\xD7\xC5\xD4\n";
const std::string kUtf8 =
    "<meta charset=UTF-8>\n<p>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n";

class UndoChoice : public ::testing::Test {
 protected:
  UndoChoice() {
    // A journal of this test's own: no other test's runs are the newest.
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    std::filesystem::create_directory(top / "a");
    std::filesystem::create_directory(top / "b");
    WriteFile(top / "a/page.htm", kKoi);
    WriteFile(top / "b/page.htm", kKoi);
  }
  // Converts folder's page (a run of its own) and gives the run's id.
  std::string Convert(const std::string& folder) {
    EXPECT_EQ(RunRecode(top / folder, {"--to", "utf-8", "page.htm"}).status, 0);
    const auto listed = RunRecode(top.path(), {"--list-runs"});
    return listed.out.substr(0, listed.out.find(' '));
  }
  // The first line of what a command printed.
  static std::string FirstLine(const testing_support::RecodeEnd& end) {
    return end.out.substr(0, end.out.find('\n'));
  }

  TempDir state, top;
};

TEST_F(UndoChoice, DryRunTellsWhatWouldBeRestoredAndWritesNothing) {
  const std::string run = Convert("a");
  WriteFile(top / "a/other.htm", "left alone\n");
  const auto dry = RunRecode(top / "a", {"--undo", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out.substr(dry.out.find('\n') + 1),
            "would restore " + (top / "a/page.htm") + "\nrun " + run +
                ": 1 would be restored, 0 changed since the run, 0 failed (dry run: nothing "
                "written)\n");
  EXPECT_EQ(ReadFile(top / "a/page.htm"), kUtf8);
  // The run is still there to be taken back, and a page changed since is told.
  WriteFile(top / "a/page.htm", "changed by hand\n");
  const auto changed = RunRecode(top / "a", {"--undo", "--dry-run", run});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.out.find("changed " + (top / "a/page.htm") + ": changed since the run"),
            std::string::npos)
      << changed.out;
  EXPECT_EQ(ReadFile(top / "a/page.htm"), "changed by hand\n");
}

TEST_F(UndoChoice, APathTakesTheNewestRunThatTouchedAPageUnderIt) {
  const std::string run_a = Convert("a");
  Convert("b");  // newer, elsewhere
  for (const std::string& path : {top / "a", top / "a/", top / "a/page.htm"}) {
    const auto dry = RunRecode(top.path(), {"--undo", "--dry-run", path});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(FirstLine(dry).rfind("would undo run " + run_a + " (", 0), 0u) << dry.out;
  }
  const auto undo = RunRecode(top.path(), {"--undo", "a"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(FirstLine(undo).find(": the newest run that touched " + (top / "a")), std::string::npos)
      << undo.out;
  EXPECT_EQ(ReadFile(top / "a/page.htm"), kKoi);
  EXPECT_EQ(ReadFile(top / "b/page.htm"), kUtf8);
  // A path no run touched is an error, and nothing is taken back.
  const auto none = RunRecode(top.path(), {"--undo", "c"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no run touched a page under " + (top / "c")), std::string::npos)
      << none.err;
  EXPECT_EQ(ReadFile(top / "b/page.htm"), kUtf8);
}

TEST_F(UndoChoice, BareUndoTakesTheNewestRunInTheWorkingFolderAndSaysWhich) {
  const std::string run_a = Convert("a");
  Convert("b");  // newer, but not under a/
  const auto undo = RunRecode(top / "a", {"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(FirstLine(undo).rfind("undoing run " + run_a + " (", 0), 0u) << undo.out;
  EXPECT_NE(FirstLine(undo).find("1 page in " + (top / "a/") + "): the newest run of pages in " +
                                 (top / "a/")),
            std::string::npos)
      << undo.out;
  EXPECT_EQ(ReadFile(top / "a/page.htm"), kKoi);
  EXPECT_EQ(ReadFile(top / "b/page.htm"), kUtf8);
  // From a folder holding no run's pages, nothing is taken.
  const auto none = RunRecode(top / "a", {"--undo"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no run of pages in " + (top / "a/")), std::string::npos) << none.err;
  EXPECT_EQ(ReadFile(top / "b/page.htm"), kUtf8);
}

}  // namespace
