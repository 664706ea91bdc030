// The power-cut model on recordings written by hand: what it rebuilds must be
// a disk a real power cut could leave, or the power-cut test blames the
// program for its own mistakes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/power_cut.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  for (const unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Two threads flush the same folder and the same file, and the flush that
// began first ends last, as an overloaded machine lets it: what the later one
// made durable stays durable.
TEST(PowerCutModel, AFlushEndingLateTakesBackNothingALaterFlushMadeDurable) {
  ts::TempDir top;
  const std::string root = top / "site/";
  ::mkdir(root.c_str(), 0755);
  struct stat st;
  ASSERT_EQ(::lstat(root.c_str(), &st), 0);
  const std::string folder = std::to_string(st.st_ino);
  const std::string file = "4000000001";  // no inode of the tree as it stands
  const std::string log = top / "io.log";
  ts::WriteFile(log,
                "FB " + folder + " 1\n"  // begins: no name yet
                    + "N " + folder + " " + Hex("kept") + " " + file + " f\n"  //
                    + "C " + file + "\n"                                       //
                    + "W " + file + " 0 " + Hex("old") + "\n"                  //
                    + "FB " + file + " 2\n"                                    // begins: "old"
                    + "W " + file + " 3 " + Hex(" line") + "\n"                //
                    + "FB " + file + " 3\n"                                    // begins: "old line"
                    + "FE 3\n"                                                 //
                    + "FB " + folder + " 4\n"  // begins: "kept" named
                    + "FE 4\n"                 //
                    + "FE 2\n"                 // ends last
                    + "FE 1\n");               // ends last
  ts::DiskRecording disk({root});
  ASSERT_TRUE(disk.Load(log));
  ASSERT_EQ(disk.Events(), 12U);

  // Cut before the late ends and after them: the same disk.
  for (const std::size_t cut : {10U, 12U}) {
    disk.WriteCut(cut, {});
    ASSERT_TRUE(Exists(root + "kept")) << "cut after event " << cut;
    EXPECT_EQ(ts::ReadFile(root + "kept"), "old line") << "cut after event " << cut;
  }
  // Before any flush ended, the name is not on disk.
  disk.WriteCut(7, {});
  EXPECT_FALSE(Exists(root + "kept"));
}

// A file moved from one folder to another, then only the folder it left is
// flushed (by another thread): the file has its new name, never no name.
TEST(PowerCutModel, AMoveBetweenFoldersIsDurableInBothOnceEitherIsFlushed) {
  ts::TempDir top;
  const std::string kept = top / "kept/";
  const std::string site = top / "site/";
  ::mkdir(kept.c_str(), 0755);
  ::mkdir(site.c_str(), 0755);
  ts::WriteFile(kept + "2", "old bytes");
  ts::WriteFile(site + "a.htm", "new bytes");
  struct stat st;
  ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
  const std::string from = std::to_string(st.st_ino);
  ASSERT_EQ(::lstat(site.c_str(), &st), 0);
  const std::string to = std::to_string(st.st_ino);
  ASSERT_EQ(::lstat((kept + "2").c_str(), &st), 0);
  const std::string file = std::to_string(st.st_ino);
  const std::string log = top / "io.log";
  ts::WriteFile(log, "R " + from + " " + Hex("2") + " " + to + " " + Hex("a.htm") + " " + file +
                         " f\n"                                                    //
                         + "FB " + from + " 1\n"                                   //
                         + "FE 1\n"                                                //
                         + "N " + from + " " + Hex("later") + " " + file + " f\n"  // unflushed
                         + "FB " + to + " 2\n");  // begun, never ended
  ts::DiskRecording disk({kept, site});
  ASSERT_TRUE(disk.Load(log));

  disk.WriteCut(1, {});  // moved, nothing flushed: as before
  EXPECT_EQ(ts::ReadFile(kept + "2"), "old bytes");
  EXPECT_EQ(ts::ReadFile(site + "a.htm"), "new bytes");
  disk.WriteCut(5, {});
  EXPECT_FALSE(Exists(kept + "2"));
  EXPECT_FALSE(Exists(kept + "later"));
  ASSERT_TRUE(Exists(site + "a.htm"));
  EXPECT_EQ(ts::ReadFile(site + "a.htm"), "old bytes");
}

}  // namespace
