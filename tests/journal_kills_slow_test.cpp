// tarvolin-recode killed at random points, over pages with several hard links
// and upper-case names, the journal on: whatever moment the kill lands on,
// the next opening of the journal leaves no page cut and none lost, and the
// run can then be undone completely. A kill of the undo itself too.
// (bench/run_kills.py runs the same for longer and counts the kills.)
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::MemoryBackedTempParent;
using testing_support::ReadFile;
using testing_support::RecodeEnd;
using testing_support::RunRecode;
using testing_support::StartRecode;
using testing_support::TempDir;
using testing_support::WaitRecode;
using testing_support::WriteFile;

// Enough small pages for several of the run's groups of puts: a kill between
// two groups leaves some pages converted and some not.
constexpr int kPages = 160;
constexpr int kKills = 30;

// A KOI8-R page ("Привет"); every fourth of the first 24 is large and has
// further names outside the listed folder, so it is rewritten in place.
bool Shared(int i) {
  return i < 24 && i % 4 == 0;
}

std::string KoiPage(int i) {
  std::string page = "<meta charset=koi8-r>\n" + std::to_string(i) + "\n";
  const int lines = Shared(i) ? 12000 : 200;
  for (int line = 0; line < lines; ++line) {
    page += "\xF0\xD2\xC9\xD7\xC5\xD4 " + std::string(40, static_cast<char>('a' + i % 26)) + "\n";
  }
  return page;
}

std::string Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Page%03d.HTM", i);
  return name;
}

std::string Lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

class JournalKills : public ::testing::Test {
 protected:
  // The journal on another file system than the pages where there is one:
  // every old file is then a copy, and every undo a copy back.
  JournalKills() : tree(MemoryBackedTempParent()) {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    ::mkdir((tree / "site").c_str(), 0755);
    ::mkdir((tree / "links").c_str(), 0755);
    for (int i = 0; i < kPages; ++i) {
      original.push_back(KoiPage(i));
      WriteFile(Site(Name(i)), original.back());
      if (!Shared(i)) continue;
      for (const char* extra : {"a", "b"}) {
        const std::string link = tree / ("links/" + std::to_string(i) + extra);
        EXPECT_EQ(::link(Site(Name(i)).c_str(), link.c_str()), 0);
      }
    }
    // What each page becomes, from a run nobody kills.
    TempDir copy;
    for (int i = 0; i < kPages; ++i) WriteFile(copy / Name(i), original[i]);
    EXPECT_EQ(RunRecode(copy.path(), Args("--no-journal")).status, 0);
    for (int i = 0; i < kPages; ++i) converted.push_back(ReadFile(copy / Lower(Name(i))));
  }

  std::string Site(const std::string& name) const { return tree / ("site/" + name); }

  static std::vector<std::string> Args(const std::string& journal) {
    std::vector<std::string> args = {
        "--to", "windows-1251", "--lowercase-names", "--quiet", "--jobs", "2", "."};
    if (!journal.empty()) args.insert(args.begin(), journal);
    return args;
  }

  // Every page whole, old or new, under exactly one of its names, and its
  // other names the same file; returns how many are converted.
  int ExpectNoneCutOrLost() {
    int now_converted = 0;
    for (int i = 0; i < kPages; ++i) {
      const bool old_name = platform::Exists(Site(Name(i)));
      const bool new_name = platform::Exists(Site(Lower(Name(i))));
      EXPECT_NE(old_name, new_name) << Name(i) << " under both names or none";
      const std::string bytes = ReadFile(Site(old_name ? Name(i) : Lower(Name(i))));
      const bool is_new = bytes == converted[i];
      EXPECT_TRUE(is_new || bytes == original[i]) << Name(i) << " is cut: " << bytes.size();
      now_converted += is_new;
      if (!Shared(i)) continue;
      for (const char* extra : {"a", "b"}) {
        EXPECT_EQ(ReadFile(tree / ("links/" + std::to_string(i) + extra)), bytes) << Name(i);
      }
    }
    return now_converted;
  }

  void ExpectAsAtFirst() {
    for (int i = 0; i < kPages; ++i) {
      ASSERT_EQ(ReadFile(Site(Name(i))), original[i]) << Name(i);
      struct stat st {};
      ASSERT_EQ(::stat(Site(Name(i)).c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, Shared(i) ? 3U : 1U) << Name(i);
    }
  }

  // Starts args and kills it after a random share of full.
  void StartAndKill(const std::vector<std::string>& args, std::chrono::nanoseconds full) {
    const pid_t child = StartRecode(tree / "site/", args);
    std::uniform_int_distribution<long long> share(0, full.count());
    std::this_thread::sleep_for(std::chrono::nanoseconds(share(random)));
    ::kill(child, SIGKILL);
    WaitRecode(child);
  }

  TempDir state;
  TempDir tree;
  std::vector<std::string> original;
  std::vector<std::string> converted;
  std::mt19937_64 random{20261216};
};

TEST_F(JournalKills, NoPageIsCutOrLostAndEveryRunCanBeUndone) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunRecode(tree / "site/", Args("")).status, 0);
  const auto run_time = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(ExpectNoneCutOrLost(), kPages);
  ASSERT_EQ(RunRecode(tree / "site/", {"--undo"}).status, 0);
  ExpectAsAtFirst();

  int inside = 0;       // kills that left some pages converted and some not, or half done
  int rolled_back = 0;  // pages the next opening found half done and put back
  for (int kill = 0; kill < kKills; ++kill) {
    StartAndKill(Args(""), run_time);
    // Any opening of the journal puts back what the kill left half done.
    const RecodeEnd listed = RunRecode(tree / "site/", {"--list-runs"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    int rolled_now = 0;
    for (std::size_t at = listed.err.find("rolled back "); at != std::string::npos;
         at = listed.err.find("rolled back ", at + 1)) {
      ++rolled_now;
    }
    rolled_back += rolled_now;
    const int now_converted = ExpectNoneCutOrLost();
    inside += rolled_now > 0 || (now_converted > 0 && now_converted < kPages);
    if (kill % 3 == 2) {
      // The undo killed too, then finished.
      StartAndKill({"--undo"}, run_time);
      ASSERT_EQ(RunRecode(tree / "site/", {"--list-runs"}).status, 0);
      ExpectNoneCutOrLost();
    }
    RecodeEnd undo = RunRecode(tree / "site/", {"--undo"});
    // A kill before the first page leaves no run of pages to take back.
    if (undo.err.find("no run to undo") != std::string::npos ||
        undo.err.find("no run of pages in") != std::string::npos) {
      undo.status = 0;
    }
    ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
    ExpectAsAtFirst();
    if (HasFatalFailure()) return;
  }
  std::printf("kills: %d, landed inside a run: %d, pages rolled back: %d\n", kKills, inside,
              rolled_back);
  EXPECT_GT(inside, 0);
}

}  // namespace
