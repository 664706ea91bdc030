// Where the state files go: beside the program when it runs where it was built
// and may write there, in the user's configuration folder when it is installed
// or its folder cannot be written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/state_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kMarker[] = "../share/applications/tarvolin.desktop";

// Sets an environment variable for the test's lifetime (unset when value is null).
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
}

class StateFolderTest : public ::testing::Test {
 protected:
  TempDir dir;
  EnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  std::string fallback = dir / "config/tarvolin/";
};

TEST_F(StateFolderTest, AProgramRunWhereItWasBuiltKeepsItsStateBesideItself) {
  std::filesystem::create_directory(dir / "bin");
  EXPECT_EQ(platform::StateFolder(dir / "bin/", kMarker), dir / "bin/");
  EXPECT_EQ(platform::StateFolder(dir / "bin", kMarker), dir / "bin/");
  EXPECT_FALSE(std::filesystem::exists(fallback)) << "nothing is created for nothing";
}

TEST_F(StateFolderTest, AnInstalledProgramKeepsItsStateInTheUsersFolder) {
  std::filesystem::create_directories(dir / "prefix/bin");
  std::filesystem::create_directories(dir / "prefix/share/applications");
  WriteFile(dir / "prefix/share/applications/tarvolin.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(platform::StateFolder(dir / "prefix/bin/", kMarker), fallback);
  EXPECT_TRUE(IsPrivateFolder(fallback));
}

TEST_F(StateFolderTest, AFolderThatCannotBeWrittenGivesTheUsersFolder) {
  WriteFile(dir / "file", "");
  EXPECT_EQ(platform::StateFolder(dir / "file/bin/", kMarker), fallback);
  EXPECT_EQ(platform::StateFolder("", kMarker), fallback);
  EXPECT_TRUE(IsPrivateFolder(fallback));
  EXPECT_FALSE(platform::IsWritableFolder(dir / "file/bin/"));
  EXPECT_FALSE(platform::IsWritableFolder(dir / "file"));
  EXPECT_TRUE(platform::IsWritableFolder(dir.path()));
}

TEST_F(StateFolderTest, AFolderOthersMayWriteGivesTheUsersFolderAndSaysWhy) {
  std::filesystem::create_directory(dir / "bin");
  ASSERT_EQ(::chmod((dir / "bin").c_str(), 0777), 0);
  std::string problem;
  EXPECT_EQ(platform::StateFolder(dir / "bin/", kMarker, &problem), fallback);
  EXPECT_EQ(problem, dir / "bin/: writable by others (mode 0777)");
  ASSERT_EQ(::chmod((dir / "bin").c_str(), 0755), 0);
  problem.clear();
  EXPECT_EQ(platform::StateFolder(dir / "bin/", kMarker, &problem), dir / "bin/");
  EXPECT_EQ(problem, "");
}

TEST_F(StateFolderTest, WithoutAnAbsoluteConfigHomeTheFolderIsUnderHome) {
  const EnvVar home("HOME", (dir / "home").c_str());
  for (const char* config_home : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    const EnvVar config_var("XDG_CONFIG_HOME", config_home);
    EXPECT_EQ(platform::UserConfigFolder(), dir / "home/.config/tarvolin/");
  }
  const EnvVar no_config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(platform::StateFolder("", kMarker), dir / "home/.config/tarvolin/");
  EXPECT_TRUE(IsPrivateFolder(dir / "home/.config/tarvolin/"));
}

}  // namespace
