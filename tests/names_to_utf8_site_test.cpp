// tarvolin-recode --names-to-utf8 over a small site with Windows-1251, KOI8-R
// and CP866 names of files and folders: afterwards every name is UTF-8, every
// link still finds its file (byte by byte and as a browser reads it), and
// --undo brings every byte and every name back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/support/legacy_names_site.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Escaped;
using testing_support::LegacyBrokenLinks;
using testing_support::RecodeEnd;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::TreeBytes;
using testing_support::WriteLegacySite;
namespace site = testing_support;

class NamesToUtf8Site : public ::testing::Test {
 protected:
  NamesToUtf8Site() { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }

  // Writes the site and checks that its links resolve byte by byte.
  void Build(bool raw_in_utf8) {
    links = WriteLegacySite(root.path(), raw_in_utf8);
    int walked = 0;
    ASSERT_EQ(LegacyBrokenLinks(root.path(), false, walked), std::vector<std::string>());
    ASSERT_EQ(walked, links);
    before = TreeBytes(root.path());
  }

  void ExpectEveryLinkResolves() {
    for (const bool as_browser : {false, true}) {
      int walked = 0;
      EXPECT_EQ(LegacyBrokenLinks(root.path(), as_browser, walked), std::vector<std::string>())
          << (as_browser ? "as a browser reads them" : "byte by byte");
      EXPECT_EQ(walked, links);
    }
  }

  void ExpectUndoneWhole() {
    const RecodeEnd undo = RunRecode(root.path(), {"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(TreeBytes(root.path()), before);
  }

  TempDir state;
  TempDir root;
  int links = 0;
  std::map<std::string, std::string> before;
};

TEST_F(NamesToUtf8Site, NamesAloneMoveAndEveryLinkFollows) {
  Build(true);
  const RecodeEnd run = RunRecode(root.path(), {"--names-to-utf8", "--recursive", "."});
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const auto after = TreeBytes(root.path());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) names.push_back(name);
  const std::string docs = site::kDocsUtf8 + "/";
  const std::string archive = docs + site::kArchiveUtf8 + "/";
  std::vector<std::string> expected = {"based.htm",
                                       "index.htm",
                                       site::kMainUtf8,
                                       site::kNewsUtf8,
                                       docs,
                                       docs + "logo.gif",
                                       docs + site::kArticleUtf8,
                                       archive,
                                       archive + site::kOldUtf8};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  ExpectEveryLinkResolves();

  // A UTF-8 page takes the UTF-8 name raw; any other page its escapes, which
  // read the same in every encoding.
  EXPECT_NE(after.at("index.htm").find("href=\"" + site::kMainUtf8 + "\""), std::string::npos);
  EXPECT_NE(after.at(site::kMainUtf8).find("href=\"" + Escaped(site::kNewsUtf8) + "\""),
            std::string::npos);
  EXPECT_NE(after.at(site::kMainUtf8).find("href=\"" + Escaped(docs) + "logo.gif\""),
            std::string::npos);
  // The pages keep their encodings and all else.
  EXPECT_NE(after.at(site::kNewsUtf8).find("charset=\"koi8-r\""), std::string::npos);
  EXPECT_EQ(after.at(docs + "logo.gif"), "GIF89a");

  EXPECT_NE(run.out.find(" -> ./" + site::kMainUtf8 + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/" + site::kArchiveUtf8 + "/\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("renamed ./\\x84"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" -> ./" + docs + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 folders renamed"), std::string::npos) << run.out;

  ExpectUndoneWhole();
}

TEST_F(NamesToUtf8Site, NamesMoveWithTheConversion) {
  struct Run {
    std::vector<std::string> args;
    bool raw_in_utf8;
    int status;
  };
  // Pages that cannot be converted (UTF-8 pages holding legacy bytes) are
  // skipped, yet their names and links follow: no link to or from them breaks.
  const Run runs[] = {
      {{"--names-to-utf8", "--to", "koi8-r", "--recursive", "."}, false, 0},
      {{"--names-to-utf8", "--to", "utf-8", "--lowercase-names", "--recursive", "."}, false, 0},
      {{"--names-to-utf8", "--to", "windows-1251", "--recursive", "."}, true, 1},
  };
  for (const auto& [args, raw_in_utf8, status] : runs) {
    SCOPED_TRACE(args[2]);
    Build(raw_in_utf8);
    const RecodeEnd run = RunRecode(root.path(), args);
    ASSERT_EQ(run.status, status) << run.out << run.err;
    if (raw_in_utf8) {
      EXPECT_NE(run.out.find("skipped ./index.htm: declares UTF-8 but is not valid UTF-8, not "
                             "converted: only its name and links follow\n"),
                std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find("/" + site::kOldUtf8 + ": declares UTF-8 but is not valid UTF-8"),
                std::string::npos)
          << run.out;
    }
    const auto after = TreeBytes(root.path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : after) EXPECT_TRUE(platform::IsValidUtf8(name)) << name;
    ExpectEveryLinkResolves();
    ExpectUndoneWhole();
  }
}

TEST_F(NamesToUtf8Site, UnsureNamesAndClashesAreKeptAndTold) {
  // "ПРИВЕТ" in Windows-1251 reads "опхбер" in KOI8-R: six letters tell
  // nothing. "Главная.htm" is there in UTF-8 already.
  const std::string unsure = "\xCF\xD0\xC8\xC2\xC5\xD2.htm";
  site::WriteFile(root / unsure, "<a href=\"" + site::kMainName + "\">x</a>\r\n");
  site::WriteFile(root / site::kMainName, "old\r\n");
  site::WriteFile(root / site::kMainUtf8, "new\r\n");
  // A folder whose UTF-8 name is taken too.
  ::mkdir((root / site::kArchiveFolder).c_str(), 0755);
  ::mkdir((root / site::kArchiveUtf8).c_str(), 0755);
  before = TreeBytes(root.path());
  const RecodeEnd run = RunRecode(root.path(), {"--names-to-utf8", "--recursive", "."});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(TreeBytes(root.path()), before);
  EXPECT_NE(run.out.find("(name kept: its encoding is unsure)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(name kept: ./" + site::kMainUtf8 + " exists)"), std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("kept ./\\xC0\\xF0\\xF5\\xE8\\xE2/: ./" + site::kArchiveUtf8 + " exists\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("3 names kept"), std::string::npos) << run.out;
}

}  // namespace

// An image is no page (it holds zero bytes) but moves with the names all the
// same, byte for byte: the pages already point at its new name.
TEST_F(NamesToUtf8Site, FilesThatAreNoPagesMoveWhole) {
  const std::string photo = "\xD4\xEE\xF2\xEE.gif";  // "Фото.gif" in Windows-1251
  const std::string photo_utf8 = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.gif";
  const std::string image("GIF89a\0\r\n\x01\r\xFF\n", 13);
  site::WriteFile(root.path() + photo, image);
  site::WriteFile(root.path() + "page.htm", site::Page("windows-1251", {photo}));
  before = TreeBytes(root.path());

  const RecodeEnd run = RunRecode(root.path(), {"--names-to-utf8", "--ext", "htm,gif", "."});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto after = TreeBytes(root.path());
  EXPECT_EQ(after.count(photo), 0u);
  ASSERT_EQ(after.count(photo_utf8), 1u) << run.out;
  EXPECT_EQ(after.at(photo_utf8), image);
  EXPECT_NE(after.at("page.htm").find("href=\"" + Escaped(photo_utf8) + "\""), std::string::npos);
  EXPECT_NE(run.out.find("saved ./\\xD4\\xEE\\xF2\\xEE.gif -> ./" + photo_utf8), std::string::npos)
      << run.out;

  ExpectUndoneWhole();
}
