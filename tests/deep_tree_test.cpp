// A tree deeper than any path the system takes whole: its folders are walked
// by handle, and every page in it is found, converted and checked; what cannot
// be read is reported, never dropped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check_run.h"
#include "cli/command_line.h"
#include "cli/recode_run.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::kHelloKoi;
using testing_support::kKoiPage;
using testing_support::kKoiPageAs1251BreaksKept;
using testing_support::TempDir;

// Level 0 is the root itself, so levels run from 0 to 24 and the tree has 25 folders to hold
// files.
constexpr int kLevels = 24;
// One name of 200 bytes stays within the usual 255-byte limit for a single name, so only the
// joined path is too long for a system call.
const std::string kStep(200, 'd');  // 24 steps of 201 bytes: about 4.8 KB

// The folder at depth steps below root, opened one step at a time.
int OpenDeep(const std::string& root, int steps) {
  // Each step is opened relative to the folder before it, so no call is given the long path. The
  // parent is closed once its child is open, which keeps at most two descriptors in use. A failed
  // step makes fd -1, ends the loop and is returned; otherwise the caller must close the result.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < steps && fd >= 0; ++i) {
    const int next = ::openat(fd, kStep.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function, and the
// calling test goes on.
void WriteAt(int folder, const char* name, const std::string& bytes) {
  const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string ReadAt(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY);
  // This text differs from the expected page, so a file that is absent shows up as a failed
  // comparison.
  if (fd < 0) return "(missing)";
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  ::close(fd);
  return bytes;
}

// For arguments and expected output only. At the deepest levels the system would refuse this path,
// so files there are reached through OpenDeep.
std::string PathAt(const std::string& root, int steps, const std::string& name) {
  std::string path = root + "/";
  for (int i = 0; i < steps; ++i) path += kStep + "/";
  return path + name;
}

struct Captured {
  int status;
  std::string out;
  std::string err;
};

Captured RunCli(const std::vector<std::string>& args, const std::string& journal_root) {
  const cli::CommandLine command = cli::ParseCommandLine(args);
  std::ostringstream out;
  std::ostringstream err;
  const cli::RunContext context{out, err, false, 2, nullptr, journal_root};
  // Any action but kCheck runs as a recode.
  const int status = command.action == cli::CommandLine::kCheck
                         ? cli::RunCheck(command.options, context)
                         : cli::RunRecode(command.options, context);
  return {status, out.str(), err.str()};
}

TEST(DeepTree, EveryPageBeyondPathMaxIsConvertedAndChecked) {
  TempDir dir;
  TempDir journal;
  const std::string root = dir / "site";
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  // A page on every fourth level and on the deepest, each to take a lower-cased
  // name; the loop of links on the deepest level cannot be read.
  std::vector<int> page_levels;
  // Each round makes the folder that the next round opens, so the levels must be built in
  // ascending order. Pages land on levels 0, 4, 8, 12, 16, 20 and 24, seven in all.
  for (int level = 0; level <= kLevels; ++level) {
    const int folder = OpenDeep(root, level);
    ASSERT_GE(folder, 0) << level;
    if (level % 4 == 0 || level == kLevels) {
      WriteAt(folder, "Page.HTM", kKoiPage);
      page_levels.push_back(level);
    }
    if (level == kLevels) {
      // The link names itself, so following it fails with ELOOP, whose message is expected below.
      ASSERT_EQ(::symlinkat("loop.htm", folder, "loop.htm"), 0);
    } else {
      ASSERT_EQ(::mkdirat(folder, kStep.c_str(), 0755), 0);
    }
    ::close(folder);
  }
  // Guards the premise of the test: the steps alone take 24 * 201 = 4824 bytes, against a PATH_MAX
  // of 4096 on Linux.
  ASSERT_GT(PathAt(root, kLevels, "Page.HTM").size(), static_cast<std::size_t>(PATH_MAX));

  const Captured run = RunCli({"--to", "windows-1251", "--recursive", "--lowercase-names", root},
                              journal.path() + "/");
  // One unreadable entry is enough for status 1, though all seven pages are converted.
  EXPECT_EQ(run.status, 1);
  std::string converted;
  // The output is compared as one string, so the pages must also be reported from the shallowest
  // to the deepest.
  for (const int level : page_levels)
    converted += "converted " + PathAt(root, level, "Page.HTM") + " -> " +
                 PathAt(root, level, "page.htm") + "\n";
  EXPECT_EQ(run.out, converted + std::to_string(page_levels.size()) +
                         " files: " + std::to_string(page_levels.size()) +
                         " converted, 0 saved, 0 skipped, 0 failed, 1 unreadable\n");
  EXPECT_EQ(run.err, "error " + PathAt(root, kLevels, "loop.htm") +
                         ": cannot read it: Too many levels of symbolic links\n");
  for (const int level : page_levels) {
    const int folder = OpenDeep(root, level);
    EXPECT_EQ(ReadAt(folder, "page.htm"), kKoiPageAs1251BreaksKept) << level;
    ::close(folder);
  }

  // Relies on the run above: the pages now have lower-case names and converted bytes. The link is
  // still there, so it is again counted apart from the seven files and the status is 1.
  const Captured check = RunCli({"--check", "--recursive", root}, "");
  std::string ok;
  for (const int level : page_levels) ok += "ok " + PathAt(root, level, "page.htm") + "\n";
  EXPECT_EQ(check.out, ok + std::to_string(page_levels.size()) +
                           " files: " + std::to_string(page_levels.size()) +
                           " ok, 0 mismatch, 0 undeclared, 0 ascii, 0 unknown, 0 skipped, 0 "
                           "failed, 1 unreadable\n");
  EXPECT_EQ(check.status, 1);
}

}  // namespace
