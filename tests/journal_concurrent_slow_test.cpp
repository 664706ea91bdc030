// Runs of tarvolin-recode at once with one journal: 16 over 16 trees, and 2
// over one tree. No run harms another: every run can be undone, and after
// the undos every page is its original again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunRecode;
using testing_support::StartRecode;
using testing_support::TempDir;
using testing_support::WaitRecode;
using testing_support::WriteFile;

constexpr int kPages = 60;

// "Привет" in KOI8-R, different for each tree and page.
std::string KoiPage(int tree, int i) {
  std::string page = "<meta charset=koi8-r>\n" + std::to_string(tree) + ":" + std::to_string(i);
  for (int line = 0; line < 40; ++line) page += "\n\xF0\xD2\xC9\xD7\xC5\xD4 text of the page";
  return page + "\n";
}

// "P007.HTM": upper-case, so each run also renames.
std::string Name(int i) {
  return "P" + std::to_string(1000 + i).substr(1) + ".HTM";
}

class ConcurrentRuns : public ::testing::Test {
 protected:
  ConcurrentRuns()
      : state(testing_support::MemoryBackedTempParent()),
        trees(testing_support::MemoryBackedTempParent()) {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  }

  std::string Tree(int t) const { return trees / ("t" + std::to_string(t) + "/"); }

  void MakeTree(int t) {
    ::mkdir(Tree(t).c_str(), 0755);
    for (int i = 0; i < kPages; ++i) {
      WriteFile(Tree(t) + Name(i), KoiPage(t, i));
      // Every tenth page has a second name outside the tree, so it is
      // rewritten in place.
      if (i % 10 == 0) {
        const std::string link = trees / ("link" + std::to_string(t) + "-" + Name(i));
        ::link((Tree(t) + Name(i)).c_str(), link.c_str());
      }
    }
  }

  void ExpectOriginal(int t) {
    for (int i = 0; i < kPages; ++i) {
      ASSERT_EQ(ReadFile(Tree(t) + Name(i)), KoiPage(t, i)) << t << '/' << Name(i);
    }
  }

  // Runs the given number of runs at once, tree_of(r) being run r's tree.
  // Each run converts to target_of(r), windows-1251 unless told.
  template <typename TreeOf>
  std::vector<testing_support::RecodeEnd> AtOnce(
      int runs, TreeOf tree_of,
      const std::function<const char*(int)>& target_of = [](int) { return "windows-1251"; }) {
    std::vector<pid_t> children;
    std::vector<std::string> logs;
    for (int r = 0; r < runs; ++r) {
      logs.push_back(logs_dir / ("err" + std::to_string(r)));
      children.push_back(StartRecode(Tree(tree_of(r)),
                                     {"--to", target_of(r), "--lowercase-names", "--quiet", "."},
                                     {}, logs.back()));
    }
    std::vector<testing_support::RecodeEnd> ends;
    for (int r = 0; r < runs; ++r) {
      ends.push_back(WaitRecode(children[r]));
      ends.back().err = ReadFile(logs[r]);
    }
    return ends;
  }

  // Undoes every run of the journal, newest first; each must come back whole.
  int UndoAll() {
    int undone = 0;
    for (;;) {
      const testing_support::RecodeEnd undo = RunRecode(trees.path(), {"--undo"});
      if (undo.err.find("no run to undo") != std::string::npos) return undone;
      EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
      if (undo.status != 0) return undone;
      ++undone;
    }
  }

  TempDir state;
  TempDir trees;
  TempDir logs_dir;
};

TEST_F(ConcurrentRuns, SixteenRunsOnSixteenTreesAreEachUndoable) {
  constexpr int kRuns = 16;
  for (int t = 0; t < kRuns; ++t) MakeTree(t);
  for (const testing_support::RecodeEnd& end : AtOnce(kRuns, [](int r) { return r; })) {
    EXPECT_EQ(end.status, 0) << end.err;
  }
  EXPECT_EQ(UndoAll(), kRuns);
  for (int t = 0; t < kRuns; ++t) ExpectOriginal(t);
}

TEST_F(ConcurrentRuns, TwoRunsOnOneTreeNeverInterleaveOnAPage) {
  MakeTree(0);
  int lost = 0;
  for (const testing_support::RecodeEnd& end : AtOnce(2, [](int) { return 0; })) {
    // The loser of a page is told so, or finds it gone under its new name;
    // nothing else goes wrong.
    for (std::size_t at = end.err.find("error "); at != std::string::npos;
         at = end.err.find("error ", at + 1)) {
      const std::string line = end.err.substr(at, end.err.find('\n', at) - at);
      EXPECT_TRUE(line.find("another run is working on it") != std::string::npos ||
                  line.find(": no such file") != std::string::npos)
          << line;
      ++lost;
    }
  }
  std::printf("pages the second run found taken: %d\n", lost);
  for (int i = 0; i < kPages; ++i) {
    std::string lower = Name(i);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(ReadFile(Tree(0) + lower).find("koi8-r"), std::string::npos) << lower;
  }
  EXPECT_GE(UndoAll(), 1);
  ExpectOriginal(0);
}

// Runs at once on one tree to different targets: a page goes through several
// of them, each run's new bytes the next one's old. Undoing every run, newest
// first, follows each page's chain back to its original.
TEST_F(ConcurrentRuns, SixteenRunsOnOneTreeAreAllUndone) {
  MakeTree(0);
  const char* targets[] = {"utf-8", "windows-1251", "koi8-r", "ibm866"};
  for (const testing_support::RecodeEnd& end : AtOnce(
           16, [](int) { return 0; }, [&](int r) { return targets[r % 4]; })) {
    EXPECT_LE(end.status, 1) << end.err;
  }
  // The newest run alone names the runs that changed its pages after it.
  const testing_support::RecodeEnd newest = RunRecode(trees.path(), {"--undo"});
  if (newest.status != 0) {
    EXPECT_NE(newest.out.find(", to be undone first (--undo "), std::string::npos) << newest.out;
  }
  // All of them at once: every page back through its chain of runs.
  const testing_support::RecodeEnd listed = RunRecode(trees.path(), {"--list-runs"});
  std::vector<std::string> undo = {"--undo"};
  for (std::size_t at = 0; at < listed.out.size(); at = listed.out.find('\n', at) + 1) {
    undo.push_back(listed.out.substr(at, listed.out.find(' ', at) - at));
  }
  ASSERT_GT(undo.size(), 1U) << listed.out;
  const testing_support::RecodeEnd all = RunRecode(trees.path(), undo);
  EXPECT_EQ(all.status, 0) << all.out << all.err;
  EXPECT_EQ(RunRecode(trees.path(), {"--list-runs"}).out, "");
  ExpectOriginal(0);
}

}  // namespace
