// The compact lists a run and the window keep of the files they list.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/identity_set.h"
#include "convert/path_list.h"

namespace {

TEST(PathList, GivesEveryPathBackExactlyAsAdded) {
  const std::vector<std::string> paths = {
      "a.htm",        "dir/b.htm", "dir/c.htm", "other/d.htm", "dir/e.htm",
      "/abs/folder/", "missing/",  "",          "x//y.htm",    "\xCF\xF0/\xE0.htm",
      "dir/b.htm",  // a path may come again: the list keeps what it is given
  };
  convert::PathList list;
  for (const std::string& path : paths) list.Add(path);
  list.Add("split/", "by.htm");
  list.Add("split/", "");
  std::vector<std::string> want = paths;
  want.push_back("split/by.htm");
  want.push_back("split/");
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(list[i], want[i]) << i;
  EXPECT_EQ(list.Strings(), want);
  EXPECT_TRUE(convert::PathList().empty());
}

// Entries pointed elsewhere and taken out, many times over, so that the list
// packs its names again while it is edited: it must agree with a plain vector.
TEST(PathList, AgreesWithAVectorThroughEdits) {
  std::mt19937 random(1998);
  const std::vector<std::string> folders = {"", "/web/", "/web/ru/", "другой/", "/web/"};
  const auto some_path = [&] {
    std::string name(random() % 40, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    return folders[random() % folders.size()] + name + ".htm";
  };
  convert::PathList list;
  std::vector<std::string> want;
  for (int step = 0; step < 30000; ++step) {
    const std::size_t at = want.empty() ? 0 : random() % want.size();
    switch (want.empty() ? 0 : random() % 3) {
      case 0:
        want.push_back(some_path());
        list.Add(want.back());
        break;
      case 1:
        want[at] = some_path();
        list.Set(at, want[at]);
        break;
      default:
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
        list.Erase(at);
    }
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(list.Strings(), want);
  for (std::size_t i = 0; i < want.size(); i += 97) EXPECT_EQ(list[i], want[i]) << i;
  list.Clear();
  EXPECT_TRUE(list.empty());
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
