// tarvolin-recode --names-to-utf8 killed at random points over a site of
// legacy file and folder names: whatever the kill lands on, the next opening
// of the journal loses no file, and the undo then brings every name and byte
// back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "tests/support/legacy_names_site.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::RecodeEnd;
using testing_support::RunRecode;
using testing_support::StartRecode;
using testing_support::TempDir;
using testing_support::TreeBytes;
using testing_support::WaitRecode;
namespace site = testing_support;

constexpr int kSections = 6;
constexpr int kPagesPerSection = 12;
constexpr int kKills = 15;

// The tree, without the temporary files a kill leaves behind a write (hidden,
// never a page: the page they were for is whole under its name).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree = TreeBytes(root);
  std::erase_if(
      tree, [](const auto& entry) { return entry.first.find(".~tarvolin-") != std::string::npos; });
  return tree;
}

// "Раздел" in KOI8-R and "Страница" in Windows-1251, numbered.
std::string Section(int i) {
  return "\xF2\xC1\xDA\xC4\xC5\xCC" + std::to_string(i);
}
std::string PageName(int i) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", i);
  return "\xD1\xF2\xF0\xE0\xED\xE8\xF6\xE0" + std::string(number) + ".htm";
}

class NamesToUtf8Kills : public ::testing::Test {
 protected:
  NamesToUtf8Kills() : root(testing_support::MemoryBackedTempParent()) {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    site::WriteLegacySite(root.path(), true);
    for (int s = 0; s < kSections; ++s) {
      const std::string folder = site::kDocsFolder + "/" + Section(s) + "/";
      ::mkdir((root / folder).c_str(), 0755);
      for (int p = 0; p < kPagesPerSection; ++p) {
        site::WriteFile(
            root / (folder + PageName(p)),
            site::Page("windows-1251", {PageName((p + 1) % kPagesPerSection),
                                        "../../" + site::Escaped(site::kMainName),
                                        "../" + Section((s + 1) % kSections) + "/" + PageName(p)}));
      }
    }
    before = Tree(root.path());
  }

  // Kills the run after a random share of full.
  void StartAndKill(std::chrono::nanoseconds full) {
    const pid_t child = StartRecode(root.path(), kArgs);
    std::uniform_int_distribution<long long> share(0, full.count());
    std::this_thread::sleep_for(std::chrono::nanoseconds(share(random)));
    ::kill(child, SIGKILL);
    WaitRecode(child);
  }

  void ExpectUndoneWhole() {
    RecodeEnd undo = RunRecode(root.path(), {"--undo"});
    // A kill before the first page leaves no run of pages to take back.
    if (undo.err.find("no run to undo") != std::string::npos ||
        undo.err.find("no run of pages in") != std::string::npos) {
      undo.status = 0;
    }
    ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
    const auto now = Tree(root.path());
    ASSERT_TRUE(now == before) << Names(now) << "\n" << undo.out << undo.err;
  }

  // The names that differ from the site's first ones, for a failure's message.
  std::string Names(const std::map<std::string, std::string>& now) const {
    std::string names;
    for (const auto& [name, bytes] : now) {
      const auto was = before.find(name);
      if (was == before.end())
        names += "new: " + name + "\n";
      else if (was->second != bytes)
        names += "changed: " + name + "\n";
    }
    for (const auto& [name, bytes] : before) {
      if (now.count(name) == 0) names += "gone: " + name + "\n";
    }
    return names;
  }

  const std::vector<std::string> kArgs = {"--names-to-utf8", "--recursive", "--quiet",
                                          "--jobs",          "2",           "."};
  TempDir state;
  TempDir root;
  std::map<std::string, std::string> before;
  std::mt19937_64 random{20261216};
};

TEST_F(NamesToUtf8Kills, NoFileIsLostAndEveryRunCanBeUndone) {
  const auto start = std::chrono::steady_clock::now();
  const RecodeEnd whole = RunRecode(root.path(), kArgs);
  const auto run_time = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  int walked = 0;
  ASSERT_EQ(site::LegacyBrokenLinks(root.path(), true, walked), std::vector<std::string>());
  ExpectUndoneWhole();

  int rolled_back = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    StartAndKill(run_time);
    const RecodeEnd listed = RunRecode(root.path(), {"--list-runs"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    rolled_back += listed.err.find("rolled back ") != std::string::npos;
    // Every file under one name, old or new: none lost, none twice.
    const auto now = Tree(root.path());
    EXPECT_EQ(now.size(), before.size()) << Names(now);
    ExpectUndoneWhole();
    if (HasFatalFailure()) return;
  }
  std::printf("kills: %d, of which settled something back: %d\n", kKills, rolled_back);
}

}  // namespace
