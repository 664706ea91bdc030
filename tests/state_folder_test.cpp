// Where the state files go: beside the program when it runs where it was built
// and may write there, in the user's configuration folder when it is installed
// or its folder cannot be written. How they are read back: by their own names,
// never through what another may have planted there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/state_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Relative to the program's folder: from prefix/bin/ it leads to prefix/share/applications/. A
// file there marks the program as installed.
constexpr char kMarker[] = "../share/applications/tarvolin.desktop";

// Sets an environment variable for the test's lifetime (unset when value is null).
class EnvVar {
 public:
  // The old value is copied into a string, because the pointer from getenv may no longer hold once
  // the variable changes. A null value removes the variable, which is not the same as setting it
  // to "".
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the old value or the old absence. Nested objects for one variable end in reverse
  // order, so each restores what the one around it had set.
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The pointer is kept and not the text, so the name must outlive the object; the tests pass
  // literals.
  const char* name_;
  // Empty when the variable was not set, as opposed to set to an empty string.
  std::optional<std::string> old_;
};

// The mask 077 picks the rights of the group and of others: 0700 gives 0 and passes, while 0755
// leaves 055 and fails. A missing path or a plain file is not private either.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
}

// Each test gets its own configuration home, so the user's real folder is not touched. The order
// of the members matters: config and fallback are built from dir, and the variable is restored
// before dir is destroyed.
class StateFolderTest : public ::testing::Test {
 protected:
  TempDir dir;
  EnvVar config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  // A name only; the folder does not exist until the code under test creates it.
  std::string fallback = dir / "config/tarvolin/";
};

TEST_F(StateFolderTest, AProgramRunWhereItWasBuiltKeepsItsStateBesideItself) {
  std::filesystem::create_directory(dir / "bin");
  EXPECT_EQ(platform::StateFolder(dir / "bin/", kMarker), dir / "bin/");
  // The same folder without its slash; the answer must carry one all the same, since file names
  // are appended to it.
  EXPECT_EQ(platform::StateFolder(dir / "bin", kMarker), dir / "bin/");
  EXPECT_FALSE(std::filesystem::exists(fallback)) << "nothing is created for nothing";
}

TEST_F(StateFolderTest, AnInstalledProgramKeepsItsStateInTheUsersFolder) {
  std::filesystem::create_directories(dir / "prefix/bin");
  std::filesystem::create_directories(dir / "prefix/share/applications");
  WriteFile(dir / "prefix/share/applications/tarvolin.desktop", "[Desktop Entry]\n");
  // The program's folder could be written here, so it is the marker alone that sends the state to
  // the user's folder.
  EXPECT_EQ(platform::StateFolder(dir / "prefix/bin/", kMarker), fallback);
  EXPECT_TRUE(IsPrivateFolder(fallback));
}

TEST_F(StateFolderTest, AFolderThatCannotBeWrittenGivesTheUsersFolder) {
  // A path through a plain file cannot be written even by root, whereas a folder closed by its
  // mode would not stop root.
  WriteFile(dir / "file", "");
  EXPECT_EQ(platform::StateFolder(dir / "file/bin/", kMarker), fallback);
  // An empty program folder also leads to the user's folder.
  EXPECT_EQ(platform::StateFolder("", kMarker), fallback);
  EXPECT_TRUE(IsPrivateFolder(fallback));
  EXPECT_FALSE(platform::IsWritableFolder(dir / "file/bin/"));
  EXPECT_FALSE(platform::IsWritableFolder(dir / "file"));
  EXPECT_TRUE(platform::IsWritableFolder(dir.path()));
}

TEST_F(StateFolderTest, AFolderOthersMayWriteGivesTheUsersFolderAndSaysWhy) {
  std::filesystem::create_directory(dir / "bin");
  // Set with chmod because the umask limits the mode a new folder gets, and the message checked
  // below quotes 0777.
  ASSERT_EQ(::chmod((dir / "bin").c_str(), 0777), 0);
  std::string problem;
  EXPECT_EQ(platform::StateFolder(dir / "bin/", kMarker, &problem), fallback);
  EXPECT_EQ(problem, dir / "bin/: writable by others (mode 0777)");
  ASSERT_EQ(::chmod((dir / "bin").c_str(), 0755), 0);
  // Cleared so that the check at the end shows that an accepted folder reports no problem.
  problem.clear();
  EXPECT_EQ(platform::StateFolder(dir / "bin/", kMarker, &problem), dir / "bin/");
  EXPECT_EQ(problem, "");
}

TEST_F(StateFolderTest, WithoutAnAbsoluteConfigHomeTheFolderIsUnderHome) {
  const EnvVar home("HOME", (dir / "home").c_str());
  // An unset, an empty and a relative value must all be ignored. The cast gives the list one
  // element type; a bare nullptr beside string literals would not compile.
  for (const char* config_home : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    // Lives for one round, after which the fixture's value is back.
    const EnvVar config_var("XDG_CONFIG_HOME", config_home);
    EXPECT_EQ(platform::UserConfigFolder(), dir / "home/.config/tarvolin/");
  }
  const EnvVar no_config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(platform::StateFolder("", kMarker), dir / "home/.config/tarvolin/");
  // The home folder did not exist before this test, so the whole chain below it has to be created
  // as well.
  EXPECT_TRUE(IsPrivateFolder(dir / "home/.config/tarvolin/"));
}

// What stands under a state file's name, and what reading it gives: the bytes
// of a file of the user's own, nothing where no file is, and an error for
// anything planted (the file it leads to never read).
TEST(ReadOwnFile, ReadsTheNameItselfAndRefusesWhatWasPlanted) {
  TempDir dir;
  const std::string outside = dir / "outside.txt";
  WriteFile(outside, "the user's secret\n");
  const std::string folder = dir / "state";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  const bool root = ::geteuid() == 0;  // may give a file to another user
  // What is put under the name. kSecondName is a hard link to the outside file: it looks like a
  // regular file of the user's and differs only in its link count.
  enum Planted { kOwn, kNone, kFolder, kPipe, kLink, kDanglingLink, kSecondName, kTheirs };
  // kNothing expects an empty optional and kRefused a FileError, so a harmless absence is told
  // apart from a planted file.
  enum Expect { kRead, kNothing, kRefused };
  struct Case {
    const char* name;
    Planted planted;
    Expect expect;
  };
  const Case cases[] = {
      {"a file of the user's", kOwn, kRead},
      {"no file", kNone, kNothing},
      {"a folder", kFolder, kNothing},
      {"a pipe", kPipe, kNothing},
      {"a link", kLink, kRefused},
      {"a link leading nowhere", kDanglingLink, kRefused},
      {"a second name", kSecondName, kRefused},
      {"another user's file", kTheirs, kRefused},
  };
  // False when it could not be made.
  const auto plant = [&](Planted planted, const std::string& path) {
    switch (planted) {
      case kOwn:
        WriteFile(path, "own\n");
        return true;
      case kNone:
        return true;
      case kFolder:
        return std::filesystem::create_directory(path);
      case kPipe:
        // Opening a pipe that has no writer in the ordinary way would block, so this case also
        // shows that the read returns.
        return ::mkfifo(path.c_str(), 0600) == 0;
      case kLink:
        return ::symlink(outside.c_str(), path.c_str()) == 0;
      case kDanglingLink:
        // The target is not created, so following the link would look like a missing file. The
        // link itself must be refused.
        return ::symlink((outside + ".gone").c_str(), path.c_str()) == 0;
      case kSecondName:
        return ::link(outside.c_str(), path.c_str()) == 0;
      case kTheirs:
        WriteFile(path, "theirs\n");
        // Giving a file away takes root's rights. For other users this fails and the case is left
        // out.
        return ::chown(path.c_str(), 4321, 4321) == 0;
    }
    return false;
  };
  for (const Case& c : cases) {
    const std::string path = folder + "/~HTML.txt";
    // Removes a link and not the file it leads to, so the outside file survives from case to case.
    std::filesystem::remove_all(path);
    if (!plant(c.planted, path)) {
      // Root is expected to manage every case, so a failure counts there; for other users the case
      // is passed over.
      EXPECT_FALSE(root) << c.name << ": could not be made";
      continue;
    }
    try {
      const std::optional<std::string> bytes = platform::ReadOwnFile(path, 1 << 20);
      // Reaching this line means that nothing was thrown, which is wrong for a planted file.
      EXPECT_NE(c.expect, kRefused) << c.name << ": read " << bytes.value_or("nothing");
      // Compares whole optionals, so an empty file's content would not pass for an absent file.
      EXPECT_EQ(bytes, c.expect == kRead ? std::optional<std::string>("own\n") : std::nullopt)
          << c.name;
    } catch (const platform::FileError& error) {
      EXPECT_EQ(c.expect, kRefused) << c.name << ": " << error.what();
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + path) << c.name;
    }
  }
  EXPECT_EQ(ReadFile(outside), "the user's secret\n");

  // The folder decides who may have put a file there.
  const std::string path = folder + "/~LFiles.txt";
  // The file itself is in order here, so the refusals that follow can come only from the folder's
  // mode or owner.
  WriteFile(path, "own\n");
  ::chmod(folder.c_str(), 0777);
  EXPECT_THROW(platform::ReadOwnFile(path, 1 << 20), platform::FileError) << "writable by others";
  ::chmod(folder.c_str(), 0700);
  if (root && ::chown(folder.c_str(), 4321, 4321) == 0) {
    EXPECT_THROW(platform::ReadOwnFile(path, 1 << 20), platform::FileError) << "another user's";
    // Given back because the last check needs the folder to be the user's again.
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
  }
  // The same file can be read once the folder is private again, so nothing but the folder caused
  // the refusals.
  EXPECT_EQ(platform::ReadOwnFile(path, 1 << 20), std::optional<std::string>("own\n"));
}

}  // namespace
