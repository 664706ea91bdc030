// tarvolin-recode under faults and at scale, run as a child process: killed at
// random points of a run, a folder of 10,000 pages, and a file of gigabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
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

using Clock = std::chrono::steady_clock;

// "Привет" in KOI8-R.
const std::string kKoiHello = "\xF0\xD2\xC9\xD7\xC5\xD4";

// A KOI8-R page of about 8 KB with LF breaks, different for each i.
std::string KoiPage(int i) {
  std::string page = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\n";
  for (int line = 0; line < 120; ++line) {
    page +=
        "<p>" + std::to_string(i) + " " + kKoiHello + " " + std::string(50, 'a' + i % 26) + "\n";
  }
  return page;
}

std::string PageName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "p%05d.htm", i);
  return name;
}

std::vector<std::string> HiddenLeftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".~tarvolin-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Killed at random points (a fixed seed, so every run kills at the same
// delays): every page is afterwards its old bytes or its new bytes whole. A
// killed run may leave hidden temporary files; a later run passes over them.
TEST(RecodeKilled, EveryPageIsOldOrNewNeverCut) {
  constexpr int kPages = 200;
  constexpr int kKills = 30;
  // The killed runs' journal is this test's own: whoever opens a journal puts
  // back what a kill left, and the window's tests would report it.
  TempDir state;
  ASSERT_EQ(::setenv("XDG_STATE_HOME", state.path().c_str(), 1), 0);
  TempDir reference(testing_support::MemoryBackedTempParent());
  std::vector<std::string> old_pages;
  for (int i = 0; i < kPages; ++i) {
    old_pages.push_back(KoiPage(i));
    WriteFile(reference / PageName(i), old_pages.back());
  }
  const auto start = Clock::now();
  ASSERT_EQ(
      WaitRecode(StartRecode(reference.path(), {"--to", "windows-1251", "--quiet", "."})).status,
      0);
  const auto full_run = Clock::now() - start;
  std::vector<std::string> new_pages;
  for (int i = 0; i < kPages; ++i) {
    new_pages.push_back(ReadFile(reference / PageName(i)));
    ASSERT_NE(new_pages.back(), old_pages[i]);
  }
  const auto full_us = std::chrono::duration_cast<std::chrono::microseconds>(full_run).count();
  std::printf("full run over %d pages: %lld us\n", kPages, static_cast<long long>(full_us));

  std::mt19937 random(7);
  // Kills within the first half of the measured run: a busy machine makes
  // single runs vary by half, and a kill after the end tests nothing.
  std::uniform_int_distribution<long long> delay_us(0, full_us / 2);
  TempDir dir(testing_support::MemoryBackedTempParent());
  int cut_short = 0;  // kills that came before the run's end
  int mixed = 0;      // kills after which both old and new pages were found
  std::size_t leftovers = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    for (int i = 0; i < kPages; ++i) WriteFile(dir / PageName(i), old_pages[i]);
    const pid_t child = StartRecode(dir.path(), {"--to", "windows-1251", "--quiet", "."});
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    const testing_support::RecodeEnd finished = WaitRecode(child);
    if (finished.status == -SIGKILL) ++cut_short;
    int olds = 0;
    int news = 0;
    for (int i = 0; i < kPages; ++i) {
      const std::string now = ReadFile(dir / PageName(i));
      if (now == old_pages[i]) {
        ++olds;
      } else {
        ASSERT_EQ(now, new_pages[i]) << "page " << i << " after kill " << kill;
        ++news;
      }
    }
    if (olds > 0 && news > 0) ++mixed;
    leftovers += HiddenLeftovers(dir.path()).size();
  }
  std::printf("%d kills, %d before the end, %d with old and new pages, %zu temporary files left\n",
              kKills, cut_short, mixed, leftovers);
  EXPECT_GT(cut_short, kKills / 2) << "the kills must fall inside the runs";

  // A run after the kills finishes the folder and never takes a leftover for a page.
  const testing_support::RecodeEnd last = RunRecode(dir.path(), {"--to", "windows-1251", "."});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out.find(".~tarvolin-"), std::string::npos) << last.out;
  for (int i = 0; i < kPages; ++i) ASSERT_EQ(ReadFile(dir / PageName(i)), new_pages[i]) << i;
  for (const std::string& name : HiddenLeftovers(dir.path())) {
    ::unlink((dir / name).c_str());
  }
}

// A folder of 10,000 pages: each converted once. The time is printed, not
// asserted.
TEST(RecodeAtScale, AFolderOf10000Pages) {
  constexpr int kPages = 10000;
  TempDir dir(testing_support::MemoryBackedTempParent());
  const std::string page = "<meta charset=koi8-r>\n<p>" + kKoiHello + "\n";
  for (int i = 0; i < kPages; ++i) WriteFile(dir / PageName(i), page);
  const auto start = Clock::now();
  const testing_support::RecodeEnd finished =
      WaitRecode(StartRecode(dir.path(), {"--to", "windows-1251", "--quiet", "."}));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("10,000 pages: %.2f s\n", seconds);
  RecordProperty("seconds", std::to_string(seconds));
  ASSERT_EQ(finished.status, 0);
  const std::string want = "<meta charset=WINDOWS-1251>\n<p>\xCF\xF0\xE8\xE2\xE5\xF2\n";
  for (int i = 0; i < kPages; ++i) ASSERT_EQ(ReadFile(dir / PageName(i)), want) << i;
}

// A sparse file of 5 GiB: a clear error for it, the others converted, the
// file untouched, and memory bounded (the file is never read whole).
TEST(RecodeAtScale, AFileOfGigabytesIsRefusedWithBoundedMemory) {
  TempDir dir;
  const std::string huge = dir / "huge.htm";
  WriteFile(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), off_t{5} << 30), 0);
  WriteFile(dir / "small.htm", "<meta charset=koi8-r>\n");

  const auto run =
      RunRecode(dir.path(), {"--to", "windows-1251", "huge.htm", "small.htm"}, dir / "rss.txt");
  const long max_rss_kib = std::stol(ReadFile(dir / "rss.txt"));
  std::printf("5 GiB file: max RSS %ld KiB\n", max_rss_kib);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "error huge.htm: larger than 256 MiB, the most a page is read whole (the filter takes "
            "any length: tarvolin-recode --to ENCODING - <PAGE >NEW)\n");
  EXPECT_EQ(run.out.rfind("converted small.htm\n", 0), 0u) << run.out;
  EXPECT_EQ(std::filesystem::file_size(huge), std::uintmax_t{5} << 30);
  // Far below the file, and below one page of the viewer's capacity (64 MiB):
  // its size alone refuses it.
  EXPECT_LT(max_rss_kib, 64 * 1024) << "the file must not be read";
}

}  // namespace
