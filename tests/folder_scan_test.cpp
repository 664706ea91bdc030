// Folder enumeration: what is listed, what is passed over, and in which order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/folder_scan.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::ListMatchingFiles;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(FolderScan, WildcardsMatchNamesRegardlessOfCase) {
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
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*.HTM", "a.htm.bak", false},
      {"****************x", "yyyyyyyyyyyyyyyyyyyyyyyyyyyy", false},
      // Letters beyond ASCII fold too; "?" takes one character, not one byte.
      {"*.HTM", "СТРАНИЦА.htm", true},
      {"*.ХТМ", "страница.хтм", true},
      {"?.htm", "ё.htm", true},
      {"??.htm", "ё.htm", false},
      {"*.HTM", "\xCF\xF0.HTM", true},
      {"?.htm", "\xCF.htm", true},
      // The UTF-8 forms of "и" and "Ш" differ by the bit that Windows-1251
      // upper-casing sets: no folding may join them.
      {"и.htm", "Ш.htm", false},
  };
  TempDir dir;
  for (const Case& c : cases) WriteFile(dir / c.name, "x");
  for (const Case& c : cases) {
    const std::vector<std::string> listed = ListMatchingFiles(dir.path(), c.pattern);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), c.name) != listed.end(), c.match)
        << c.pattern << " ~ " << c.name;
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

TEST(FolderScan, CyrillicNamesSortRegardlessOfCase) {
  TempDir dir;
  for (const char* name : {"в.htm", "Б.htm", "а.htm", "Г.htm", "B.htm", "a.htm"}) {
    WriteFile(dir / name, "x");
  }
  const std::vector<std::string> want = {"a.htm", "B.htm", "а.htm", "Б.htm", "в.htm", "Г.htm"};
  EXPECT_EQ(ListMatchingFiles(dir.path(), "*.htm"), want);
}

// Case folded away first, then a shorter name before a longer one that it
// begins, then names equal but for case by their bytes; a byte outside UTF-8
// after every character.
TEST(FolderScan, NamesEqualButForCaseKeepAFixedOrder) {
  TempDir dir;
  const std::vector<std::string> want = {"A.htm",      "a.htm",   "ab.htm", "K.htm", "k.htm",
                                         "\u212A.htm",  // the Kelvin sign folds to "k"
                                         "п.htm",      "\xCF.htm"};
  for (auto name = want.rbegin(); name != want.rend(); ++name) WriteFile(dir / *name, "x");
  EXPECT_EQ(ListMatchingFiles(dir.path(), "*.htm"), want);
}

TEST(FolderScan, MissingFolderGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(ListMatchingFiles(dir / "missing/", "*.HTM").empty());
}

}  // namespace
