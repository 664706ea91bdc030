// The power cut at every step of a run: the real tarvolin-recode is recorded
// call by call (tests/support/io_recorder.c), and at each write, flush and
// rename the disk it would leave is rebuilt, pessimistically: a file keeps
// only what a finished flush covered, a folder only the names its flushes
// made durable, or every name but still only flushed bytes. On each such disk, once
// the journal is opened (which rolls back a page cut while it was rewritten
// in place), every page name holds its old bytes or its new ones, and the
// next --undo gives every original back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/power_cut_cases.h"

namespace {

using namespace power_cut_cases;  // NOLINT: the cases' own words

TEST_F(PowerCut, ConvertUndoAndNamesLeaveEveryPageOldOrNewAndUndoable) {
  const Site made = MakeSite(site);
  const std::vector<std::pair<std::string, std::string>>& original = made.original;
  const std::vector<std::string> convert = {"--to", "utf-8", "--lowercase-names", "--recursive",
                                            "."};
  // A whole run first, to learn every page's new text.
  ASSERT_EQ(Run(convert).status, 0);
  const std::vector<Page> pages = PagesAfter(site, made);
  ASSERT_EQ(Run({"--undo"}).status, 0);

  Tally tally;
  CutEverywhere(convert, pages, original, tally);
  if (HasFailure()) return;
  const Tally converting = tally;

  // The undo cut everywhere: each page is converted or back.
  ASSERT_EQ(Run(convert).status, 0);
  std::vector<Page> undoing;
  for (const Page& page : pages) {
    undoing.push_back({page.after_name, page.before_name, page.after, page.before});
  }
  tally = {};
  CutEverywhere({"--undo"}, undoing, original, tally);
  if (HasFailure()) return;
  const Tally undoing_tally = tally;

  // Names moved to UTF-8, links following.
  for (const auto& [name, bytes] : original) ::unlink((site + name).c_str());
  ::unlink((site + "index.htm").c_str());
  ::rmdir((site + "sub").c_str());
  const std::vector<std::pair<std::string, std::string>> legacy = {
      {kWinName + ".htm", "<meta charset=windows-1251><p>\xCF\xF0\xE8\xE2\xE5\xF2</p>\n"},
      {"links.htm", "<a href=\"" + kWinName + ".htm\">x</a>\n"},
  };
  for (const auto& [name, bytes] : legacy) ts::WriteFile(site + name, bytes);
  const std::vector<std::string> names = {"--names-to-utf8", "."};
  ASSERT_EQ(Run(names).status, 0);
  std::vector<Page> moved = {
      {legacy[0].first, "Привет.htm", legacy[0].second, Read(site + "Привет.htm")},
      {legacy[1].first, legacy[1].first, legacy[1].second, Read(site + "links.htm")},
  };
  ASSERT_EQ(Run({"--undo"}).status, 0);
  tally = {};
  CutEverywhere(names, moved, legacy, tally);
  const Tally naming = tally;

  const std::size_t cuts = converting.cuts + undoing_tally.cuts + naming.cuts;
  std::printf(
      "cut points: %zu (convert %zu, undo %zu, names %zu); disks rebuilt: %zu; pages cut: %zu, "
      "lost: %zu, not back after undo: %zu\n",
      cuts, converting.cuts, undoing_tally.cuts, naming.cuts,
      converting.disks + undoing_tally.disks + naming.disks,
      converting.cut_pages + undoing_tally.cut_pages + naming.cut_pages,
      converting.lost_pages + undoing_tally.lost_pages + naming.lost_pages,
      converting.not_back + undoing_tally.not_back + naming.not_back);
  EXPECT_GE(cuts, 200U);
}
// The same cuts of a run told not to flush: pages are found cut, so the test
// above would see a run that flushes too little.
TEST_F(PowerCut, WithoutFlushesACutLeavesPagesEmpty) {
  for (const char* name : {"a.htm", "b.htm", "c.htm"}) ts::WriteFile(site + name, KoiPage(name));
  std::vector<Page> pages;
  std::vector<std::pair<std::string, std::string>> original;
  for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
    original.emplace_back(name, KoiPage(name));
  }
  const std::vector<std::string> convert = {"--no-sync", "--to", "utf-8", "."};
  ASSERT_EQ(Run(convert).status, 0);
  for (const auto& [name, bytes] : original)
    pages.push_back({name, name, bytes, Read(site + name)});
  ASSERT_EQ(Run({"--undo"}).status, 0);
  expect_damage = true;
  Tally tally;
  CutEverywhere(convert, pages, original, tally);
  EXPECT_GT(tally.cut_pages + tally.lost_pages, 0U);
}

}  // namespace
