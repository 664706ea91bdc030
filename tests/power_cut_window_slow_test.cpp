// The power cut at every step of the window's batch, as power_cut_slow_test
// cuts the command line: the batch runs as a program of its own
// (tests/support/window_batch_run.cpp) under the recorder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/power_cut_cases.h"

namespace {

using namespace power_cut_cases;  // NOLINT: the cases' own words

// The window's batch, which puts its files in place in list order, each run
// of ready files together (one journal flush before their renames, each
// folder once after them), cut everywhere the same way.
TEST_F(PowerCut, TheWindowsBatchLeavesEveryPageOldOrNewAndUndoable) {
  Site made = MakeSite(site);
  // The window lower-cases the listed name of a page of two names too.
  for (auto& [before, after] : made.staying) {
    if (before == "Shared.htm") after = "shared.htm";
  }
  std::vector<std::string> listed;  // each page once, under its first name
  for (const auto& [before, after] : made.staying) {
    if (before != "shared-too.htm") listed.push_back(before);
  }
  const auto batch = [&] { return RunWindow(listed); };
  const ts::RecodeEnd whole = batch();
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<Page> pages = PagesAfter(site, made);
  for (const Page& page : pages) ASSERT_TRUE(Exists(site + page.after_name)) << page.after_name;
  ASSERT_EQ(Run({"--undo"}).status, 0);
  for (const auto& [name, bytes] : made.original) ASSERT_EQ(Read(site + name), bytes) << name;
  Tally tally;
  CutEverywhere(batch, pages, made.original, tally);
  std::printf(
      "the window's batch: cut points: %zu; disks rebuilt: %zu; pages cut: %zu, lost: %zu, not "
      "back after undo: %zu\n",
      tally.cuts, tally.disks, tally.cut_pages, tally.lost_pages, tally.not_back);
  EXPECT_GE(tally.cuts, 50U);
}

}  // namespace
