// The compact lists a command-line run keeps of the files it gathered.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/file_list.h"
#include "cli/identity_set.h"

namespace {

TEST(FileList, GivesEveryPathBackExactlyAsAdded) {
  const std::vector<std::string> paths = {
      "a.htm",        "dir/b.htm", "dir/c.htm", "other/d.htm", "dir/e.htm",
      "/abs/folder/", "missing/",  "",          "x//y.htm",    "\xCF\xF0/\xE0.htm",
      "dir/b.htm",  // a path may come again: the list keeps what it is given
  };
  cli::FileList list;
  for (const std::string& path : paths) list.Add(path);
  list.Add("split/", "by.htm");
  list.Add("split/", "");
  std::vector<std::string> want = paths;
  want.push_back("split/by.htm");
  want.push_back("split/");
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(list[i], want[i]) << i;
  EXPECT_EQ(list.Strings(), want);
  EXPECT_TRUE(cli::FileList().empty());
}

// Thousands of identities, so that the short run is merged into the long one
// many times, each met again later: a file dropped or taken twice shows.
TEST(IdentitySet, AgreesWithASetOverManyMerges) {
  std::mt19937_64 random(1998);
  std::vector<platform::FileIdentity> ids;
  for (int i = 0; i < 6000; ++i) {
    ids.push_back({random() % 3, random() % 20000});  // three devices, many repeats
  }
  cli::IdentitySet set;
  std::set<platform::FileIdentity> reference;
  for (const platform::FileIdentity& id : ids) {
    ASSERT_EQ(set.Insert(id), reference.insert(id).second) << id.device << ':' << id.inode;
  }
  for (const platform::FileIdentity& id : reference) EXPECT_FALSE(set.Insert(id));
  EXPECT_TRUE(set.Insert({7, 0}));
  EXPECT_FALSE(set.Insert({7, 0}));
}

}  // namespace
