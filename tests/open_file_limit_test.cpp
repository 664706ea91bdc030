// Many workers under a small limit on open files (a shell's ulimit -n): every
// worker holds the pages it has in hand open, with their locks, so the
// program keeps no more workers than the limit can hold, and every page is
// converted and undone, none failing for want of a file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/recode_child.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::kKoiPage;
using testing_support::ReadFile;
using testing_support::RecodeEnd;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// tarvolin-recode ARGS... under a limit of files open, soft and hard alike.
RecodeEnd RunLimited(const std::string& folder, int open_files,
                     const std::vector<std::string>& args) {
  std::vector<std::string> shell = {
      "-c", "ulimit -n " + std::to_string(open_files) + " && exec \"$0\" \"$@\"",
      TEST_BIN_DIR "/tarvolin-recode"};
  shell.insert(shell.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", folder, shell);
}

TEST(OpenFileLimit, SixtyFourJobsUnderTwoHundredFilesConvertAndUndoEveryPage) {
  TempDir state;
  TempDir site;
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  constexpr int kPages = 400;
  for (int i = 0; i < kPages; ++i) {
    // Upper-case names: every page is renamed too, and its undo locks both names.
    WriteFile(site / ("Page" + std::to_string(i) + ".HTM"), kKoiPage);
  }
  const RecodeEnd run =
      RunLimited(site.path(), 200, {"--jobs", "64", "--to", "utf-8", "--lowercase-names", "."});
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 600);
  EXPECT_NE(run.out.find("400 files: 400 converted"), std::string::npos) << run.out;
  const RecodeEnd undo = RunLimited(site.path(), 200, {"--undo", "--jobs", "64"});
  EXPECT_EQ(undo.status, 0) << undo.err.substr(0, 600);
  EXPECT_EQ(undo.err, "");
  for (int i = 0; i < kPages; i += 57) {
    EXPECT_EQ(ReadFile(site / ("Page" + std::to_string(i) + ".HTM")), kKoiPage) << i;
  }
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
