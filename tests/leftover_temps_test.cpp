// The temporary files a killed run left beside its pages are removed by the
// next run that writes in that folder: only its own (its name, this user, one
// name, older than a minute) and only those no live writer holds locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void MakeOld(const std::string& path) {
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::lutimes(path.c_str(), old), 0) << path;
}

TEST(LeftoverTemps, ARunRemovesWhatAKilledRunLeftAndNothingElse) {
  ts::TempDir dir;
  ts::WriteFile(dir / "page.htm", "<meta charset=koi8-r>\n\xF0\xD2\xC9\n");
  const std::string leftover = dir / ".~tarvolin-Ab12Cd";
  const std::string held = dir / ".~tarvolin-Ef34Gh";
  const std::string fresh = dir / ".~tarvolin-Ij56Kl";
  const std::string linked = dir / ".~tarvolin-Mn78Op";
  const std::string not_ours = dir / ".~tarvolin-x";
  for (const std::string& path : {leftover, held, fresh, not_ours}) ts::WriteFile(path, "cut");
  ASSERT_EQ(::symlink("page.htm", linked.c_str()), 0);
  for (const std::string& path : {leftover, held, not_ours, linked}) MakeOld(path);
  // A writer still alive holds its temporary file locked.
  const int writer = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  const ts::RecodeEnd end = ts::RunRecode(dir.path(), {"--no-journal", "--to", "utf-8", "."});
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_FALSE(Exists(leftover));
  EXPECT_TRUE(Exists(held));
  EXPECT_TRUE(Exists(fresh));
  EXPECT_TRUE(Exists(linked));
  EXPECT_TRUE(Exists(not_ours));
  ::close(writer);
}

}  // namespace
