// Folder enumeration: what is listed, what is passed over, and in which order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_scan.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::ListMatchingFiles;
using platform::WildcardMatch;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Wildcard, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.HTM", "index.htm", true},
      {"*.HTM", "INDEX.Htm", true},
      {"*.HTM", "index.html", false},
      {"*.HTM*", "index.html", true},
      {"*.HT?", "a.htm", true},
      {"*.HT?", "a.ht", false},
      {"*.*", "noext", false},
      {"*.*", "a.b", true},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*.HTM", ".htm", true},
      {"*.HTM", "a.htm.bak", false},
      {"****************x", "yyyyyyyyyyyyyyyyyyyyyyyyyyyy", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

TEST(FolderScan, ListsRegularVisibleMatchingFilesSortedIgnoringCase) {
  TempDir dir;
  for (const char* name : {"b.htm", "A.HTM", "c.Htm", ".hidden.htm", "page.txt", "\xCF\xF0.htm"}) {
    WriteFile(dir / name, "x");
  }
  ASSERT_EQ(::mkdir((dir / "folder.htm").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("missing", (dir / "broken.htm").c_str()), 0);
  ASSERT_EQ(::symlink("b.htm", (dir / "link.htm").c_str()), 0);

  const std::vector<std::string> want = {"A.HTM", "b.htm", "c.Htm", "link.htm", "\xCF\xF0.htm"};
  EXPECT_EQ(ListMatchingFiles(dir.path(), "*.HTM"), want);
  EXPECT_EQ(platform::ListSubfolders(dir.path()), std::vector<std::string>{"folder.htm"});
}

TEST(FolderScan, MissingFolderGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(ListMatchingFiles(dir / "missing/", "*.HTM").empty());
}

}  // namespace
