// A power cut on a real ext4 file system: a loop-mounted image holds the site
// and the journal; right after the run, and a moment later, the image is
// copied as it stands (what the disk holds, not what the system still keeps
// in memory), and each copy, mounted in turn (ext4 replaying its own journal
// as after a power cut), must hold every page the run reported converted, and
// give every original back on --undo. Needs root and loop devices: elsewhere
// (a container without them) the test says so and is skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

const std::string kKoiText = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2";  // "Привет, мир"

std::string KoiPage(int i) {
  return "<html><head><meta charset=\"koi8-r\"><title>" + std::to_string(i) +
         "</title></head>\n<body><p>" + kKoiText + "</p><p>" + std::string(5000 + 97 * i, 'x') +
         "</p></body></html>\n";
}

bool Quiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class LoopExt4 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a loop image";
    ::mkdir((work / "disk").c_str(), 0755);
    if (!Quiet("truncate -s 64M " + work / "disk.img") ||
        !Quiet("mkfs.ext4 -q -F " + work / "disk.img")) {
      GTEST_SKIP() << "no mkfs.ext4 here";
    }
    if (!Mount("disk.img", "disk"))
      GTEST_SKIP() << "no loop devices here: the image cannot be mounted";
  }

  void TearDown() override {
    for (const std::string& point : mounted_) Quiet("umount -l " + point);
  }

  bool Mount(const std::string& image, const std::string& point) {
    ::mkdir((work / point).c_str(), 0755);
    if (!Quiet("mount -o loop " + work / image + " " + work / point)) return false;
    mounted_.push_back(work / point);
    return true;
  }

  void Unmount(const std::string& point) {
    ASSERT_TRUE(Quiet("umount " + work / point)) << point;
    mounted_.erase(std::find(mounted_.begin(), mounted_.end(), work / point));
  }

  // The image as it stands: what the disk holds at this moment.
  void CopyImage(const std::string& to) {
    std::filesystem::copy_file(work / "disk.img", work / to,
                               std::filesystem::copy_options::overwrite_existing);
  }

  ts::RecodeEnd Run(const std::string& root, const std::vector<std::string>& args) {
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    return ts::RunRecode(root + "/site", args);
  }

  ts::TempDir work;
  std::vector<std::string> mounted_;
};

TEST_F(LoopExt4, ACopyOfTheDiskRightAfterTheRunHoldsEveryPageItReported) {
  const std::string disk = work / "disk";
  ::mkdir((disk + "/site").c_str(), 0755);
  ::mkdir((disk + "/state").c_str(), 0700);
  std::vector<std::pair<std::string, std::string>> original;
  for (int i = 0; i < 40; ++i) {
    const std::string name = (i % 5 == 0 ? "Page" : "page") + std::to_string(i) + ".htm";
    original.emplace_back(name, KoiPage(i));
    ts::WriteFile(disk + "/site/" + name, original.back().second);
  }
  ASSERT_EQ(::link((disk + "/site/page1.htm").c_str(), (disk + "/site/also1.htm").c_str()), 0);
  original.emplace_back("also1.htm", KoiPage(1));
  ASSERT_TRUE(Quiet("sync -f " + disk));

  const std::vector<std::string> convert = {"--to", "utf-8", "--lowercase-names", "."};
  const ts::RecodeEnd end = Run(disk, convert);
  CopyImage("now.img");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  CopyImage("later.img");
  ASSERT_EQ(end.status, 0) << end.out << end.err;
  // What the run left, to be found on each copy.
  std::vector<std::pair<std::string, std::string>> converted;
  for (const auto& [name, bytes] : original) {
    std::string lower = name;
    if (lower.rfind("Page", 0) == 0) lower[0] = 'p';
    converted.emplace_back(lower, ts::ReadFile(disk + "/site/" + lower));
    ASSERT_NE(converted.back().second, bytes) << lower;
  }

  // Each copy where the disk was: the journal names the pages by their paths.
  Unmount("disk");
  std::size_t copies = 0;
  for (const char* copy : {"now.img", "later.img"}) {
    ASSERT_TRUE(Mount(copy, "disk")) << copy;
    const ts::RecodeEnd recovery = Run(disk, {"--list-runs"});
    for (const auto& [name, bytes] : converted) {
      EXPECT_TRUE(ts::ReadFile(disk + "/site/" + name) == bytes)
          << copy << ": " << name << " is not as the run reported it\n"
          << recovery.err;
    }
    const ts::RecodeEnd undo = Run(disk, {"--undo"});
    EXPECT_EQ(undo.status, 0) << copy << ": " << undo.out << undo.err;
    for (const auto& [name, bytes] : original) {
      EXPECT_TRUE(ts::ReadFile(disk + "/site/" + name) == bytes) << copy << ": " << name;
    }
    Unmount("disk");
    ++copies;
  }
  std::printf("copies of the disk checked: %zu, each of %zu pages\n", copies, original.size());
}

}  // namespace
