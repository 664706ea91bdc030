// tarvolin-recode --undo and --list-runs, run as a child process, and a run
// killed halfway taken back up to where it stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunRecode;
using testing_support::StartRecode;
using testing_support::TempDir;
using testing_support::WaitRecode;
using testing_support::WriteFile;

// Enough pages to make a run last long enough for a kill to land between the first and the last.
constexpr int kPages = 300;

// A KOI8-R page of about 16 KB ("Привет"), different for each i.
std::string KoiPage(int i) {
  // The number on the second line tells apart pages that share a filler letter, such as 0 and 26.
  // Each of the 250 lines has 6 + 1 + 60 + 1 = 68 bytes, which makes 17000.
  std::string page = "<meta charset=koi8-r>\n" + std::to_string(i) + "\n";
  for (int line = 0; line < 250; ++line)
    page += "\xF0\xD2\xC9\xD7\xC5\xD4 " + std::string(60, 'a' + i % 26) + "\n";
  return page;
}

std::string PageName(int i) {
  char name[32];
  // Page 7 becomes P00007.HTM; the capitals give --lowercase-names something to rename.
  std::snprintf(name, sizeof name, "P%05d.HTM", i);
  return name;
}

// The state folder is new for each test and reaches the child through the environment, so a bare
// --undo finds only runs made by the same test.
class UndoRecode : public ::testing::Test {
 protected:
  UndoRecode() { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }

  void MakeSite() {
    for (int i = 0; i < kPages; ++i) WriteFile(site / PageName(i), KoiPage(i));
  }
  // How many pages hold their new bytes under their lower-cased names.
  int Converted() {
    // Counts by name alone and does not read the pages. It needs a file system that tells upper
    // from lower case.
    int converted = 0;
    for (int i = 0; i < kPages; ++i) {
      std::string lower = PageName(i);
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      converted += ::access((site / lower).c_str(), F_OK) == 0;
    }
    return converted;
  }
  void ExpectSiteAsBefore() {
    for (int i = 0; i < kPages; ++i) ASSERT_EQ(ReadFile(site / PageName(i)), KoiPage(i)) << i;
  }

  TempDir site;
  TempDir state;
};

TEST_F(UndoRecode, ARunKilledHalfwayIsUndoneUpToWhereItStopped) {
  const std::vector<std::string> args = {
      "--to", "windows-1251", "--lowercase-names", "--quiet", "--jobs", "1", "."};
  MakeSite();
  // A whole run is timed first, to scale the delays before the kill. It is then undone, so the
  // attempts start from the old site.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitRecode(StartRecode(site.path(), args)).status, 0);
  const auto full_run = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(RunRecode(site.path(), {"--undo"}).status, 0);
  ExpectSiteAsBefore();

  // The kill lands at a different page each time; try until it lands inside.
  int converted = 0;
  // The delay grows by an eighth of the full run: if that took 800 ms, the kills come after 100
  // ms, 200 ms and so on up to 800. A run killed before its first page needs no undo, but one that
  // got through all of them is taken back before the next try.
  for (int attempt = 1; attempt <= 8 && (converted == 0 || converted == kPages); ++attempt) {
    if (converted == kPages) {
      ASSERT_EQ(RunRecode(site.path(), {"--undo"}).status, 0);
    }
    const pid_t child = StartRecode(site.path(), args);
    std::this_thread::sleep_for(full_run * attempt / 8);
    ::kill(child, SIGKILL);
    // Waits until the child is gone, so that the count is not taken while pages may still change.
    WaitRecode(child);
    converted = Converted();
  }
  ASSERT_GT(converted, 0);
  ASSERT_LT(converted, kPages);
  const auto undo = RunRecode(site.path(), {"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(Converted(), 0);
  ExpectSiteAsBefore();
}

TEST_F(UndoRecode, ListsRunsAndReportsAPageChangedSinceTheRun) {
  WriteFile(site / "A.HTM", KoiPage(1));
  WriteFile(site / "B.HTM", KoiPage(2));
  // A run without a journal must not show up in the list. It also leaves A.HTM in windows-1251, so
  // the next run has one page to convert and one to rename only, and both are counted.
  ASSERT_EQ(RunRecode(site.path(), {"--to", "windows-1251", "--no-journal", "A.HTM"}).status, 0);
  EXPECT_EQ(RunRecode(site.path(), {"--list-runs"}).out, "");
  ASSERT_EQ(RunRecode(site.path(), {"--to", "koi8-r", "--lowercase-names", "."}).status, 0);
  const auto listed = RunRecode(site.path(), {"--list-runs"});
  EXPECT_NE(listed.out.find("  2 pages  " + site.path() + "\n"), std::string::npos) << listed.out;
  // The line of a run starts with its id, which ends at the first blank. Only one run is listed,
  // so this is the run just made.
  const std::string run = listed.out.substr(0, listed.out.find(' '));

  WriteFile(site / "a.htm", "edited");
  const auto undo = RunRecode(site.path(), {"--undo", run});
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.out.find("changed " + site / "a.htm"), std::string::npos) << undo.out;
  EXPECT_EQ(ReadFile(site / "a.htm"), "edited");
  // The edited page does not hold back the other one.
  EXPECT_EQ(ReadFile(site / "B.HTM"), KoiPage(2));
  // An unknown run gives status 1, while --undo together with a conversion option gives 2.
  EXPECT_EQ(RunRecode(site.path(), {"--undo", "no-such-run"}).status, 1);
  EXPECT_EQ(RunRecode(site.path(), {"--undo", "--to", "koi8-r"}).status, 2);
}

}  // namespace
