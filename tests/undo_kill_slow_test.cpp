// The undo of renamed pages killed right between putting a page's old name
// back and removing its new one, for every page in turn: the next opening of
// the journal (--list-runs or another --undo) leaves each page under one name
// and says so, and the undo then brings every original byte back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

constexpr int kPages = 5;

std::string Name(int i) {
  return "Page" + std::to_string(i) + ".HTM";
}

std::string Lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The journal beside the pages (kept files renamed back) or on another file
// system (copied back); the journal next opened by a listing or an undo.
class UndoKill : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  UndoKill()
      : tree(std::get<0>(GetParam()) ? MemoryBackedTempParent()
                                     : std::filesystem::temp_directory_path().string() + "/") {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    for (int i = 0; i < kPages; ++i) {
      original.push_back("<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4 " + std::to_string(i) +
                         "\n");
      WriteFile(tree / Name(i), original.back());
    }
  }
  ~UndoKill() override {
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARVOLIN_KILL_AT_UNLINK");
  }

  RecodeEnd UndoKilledAt(const std::string& name) {
    ::setenv("LD_PRELOAD", KILL_AT_UNLINK, 1);
    ::setenv("TARVOLIN_KILL_AT_UNLINK", ("/" + name).c_str(), 1);
    RecodeEnd end = RunRecode(tree.path(), {"--undo", "--jobs", "1"});
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARVOLIN_KILL_AT_UNLINK");
    return end;
  }

  // How many pages stand under both names; fails for one under none.
  int UnderBothNames() {
    int both = 0;
    for (int i = 0; i < kPages; ++i) {
      const bool old_name = platform::Exists(tree / Name(i));
      const bool new_name = platform::Exists(tree / Lower(Name(i)));
      EXPECT_TRUE(old_name || new_name) << Name(i) << " under no name";
      if (old_name) {
        EXPECT_EQ(ReadFile(tree / Name(i)), original[i]) << Name(i);
      }
      both += old_name && new_name;
    }
    return both;
  }

  TempDir state;
  TempDir tree;
  std::vector<std::string> original;
};

TEST_P(UndoKill, TheNextOpeningLeavesOneNameAndSaysSo) {
  const std::string opener = std::get<1>(GetParam());
  for (int i = 0; i < kPages; ++i) {
    SCOPED_TRACE(Name(i));
    ASSERT_EQ(RunRecode(tree.path(), {"--to", "utf-8", "--lowercase-names", "--quiet", "."}).status,
              0);
    ASSERT_EQ(UndoKilledAt(Lower(Name(i))).status, -SIGKILL);
    // The kill came after the old name was back and before the new one went.
    ASSERT_EQ(UnderBothNames(), 1);

    const RecodeEnd opened = RunRecode(tree.path(), {opener});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_NE(opened.err.find("rolled back " + (tree / Name(i))), std::string::npos) << opened.err;
    EXPECT_EQ(UnderBothNames(), 0);

    const RecodeEnd undo = RunRecode(tree.path(), {"--undo"});
    if (opener != std::string("--undo")) {
      EXPECT_EQ(undo.status, 0) << undo.err;
    }
    for (int page = 0; page < kPages; ++page) {
      EXPECT_EQ(ReadFile(tree / Name(page)), original[page]) << Name(page);
      EXPECT_FALSE(platform::Exists(tree / Lower(Name(page)))) << Name(page);
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(JournalAndOpener, UndoKill,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values("--list-runs", "--undo")));

}  // namespace
