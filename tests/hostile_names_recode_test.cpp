// Hostile file names given to tarvolin-recode, as arguments and found in a
// folder: each names its file and nothing else, a leading dash included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/hostile_names.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::HostileName;
using testing_support::HostileNames;
using testing_support::ReadFile;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in KOI8-R and in Windows-1251.
const std::string kKoiPage = "<meta charset=koi8-r>\n<p>\xF0\xD2\xC9\xD7\xC5\xD4\n";
const std::string kWinPage = "<meta charset=WINDOWS-1251>\n<p>\xCF\xF0\xE8\xE2\xE5\xF2\n";

void ExpectNothingRun(const TempDir& dir) {
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(HostileNamesRecode, EachNameAsAnArgumentAfterTheEndOfOptions) {
  TempDir dir;
  std::vector<std::string> args = {"--to", "windows-1251", "--"};
  for (const HostileName& hostile : HostileNames()) {
    WriteFile(dir / hostile.name, kKoiPage);
    args.push_back(hostile.name);
  }
  const auto run = RunRecode(dir.path(), args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const HostileName& hostile : HostileNames()) {
    SCOPED_TRACE(hostile.label);
    EXPECT_EQ(ReadFile(dir / hostile.name), kWinPage);
    // A report line shows a control character or a byte outside UTF-8 as \xHH.
    std::string shown = hostile.name;
    if (hostile.label == std::string("line break")) shown = "line\\x0Abreak.htm";
    if (hostile.label == std::string("not UTF-8"))
      shown = "\\xCF\\xF0\\xE8\\xE2\\xE5\\xF2 \\xFF.htm";
    EXPECT_NE(run.out.find("converted " + shown + "\n"), std::string::npos) << run.out;
  }
  ExpectNothingRun(dir);
}

TEST(HostileNamesRecode, EachNameFoundInAFolder) {
  TempDir dir;
  for (const HostileName& hostile : HostileNames()) WriteFile(dir / hostile.name, kKoiPage);
  const auto run = RunRecode(dir.path(), {"--to", "windows-1251", dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const HostileName& hostile : HostileNames()) {
    SCOPED_TRACE(hostile.label);
    EXPECT_EQ(ReadFile(dir / hostile.name), kWinPage);
  }
  EXPECT_NE(run.out.find(std::to_string(HostileNames().size()) + " files: "), std::string::npos)
      << run.out;
  ExpectNothingRun(dir);
}

// Before "--" a leading dash is an option: an unknown one is a usage error and
// the file of that name is not touched.
TEST(HostileNamesRecode, ALeadingDashBeforeTheEndOfOptionsIsNoPath) {
  TempDir dir;
  WriteFile(dir / "-rf.htm", kKoiPage);
  const auto run = RunRecode(dir.path(), {"--to", "windows-1251", "-rf.htm"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("-rf.htm"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "-rf.htm"), kKoiPage);
}

TEST(HostileNamesRecode, APathOf4000Bytes) {
  TempDir dir;
  const std::string folder = testing_support::DeepFolder(dir.path(), 4000, 8);
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "deep.htm";
  ASSERT_EQ(path.size(), 4000u);
  WriteFile(path, kKoiPage);
  WriteFile(folder + "more.htm", kKoiPage);
  const auto run = RunRecode(dir.path(), {"--to", "windows-1251", path, "--recursive", "."});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(path), kWinPage);
  EXPECT_EQ(ReadFile(folder + "more.htm"), kWinPage);
  EXPECT_NE(run.out.find("converted " + path + "\n"), std::string::npos);
}

}  // namespace
