// A folder walked is the boundary of the run: a link in it whose file lies
// outside (a planted ../out/bashrc, an absolute ~/.ssh/authorized_keys) is
// named and left alone, its file untouched; a link within the folder, at any
// depth, is taken as before, and so is a link the user names himself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/page_extensions.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;
using ts::ReadFile;

// "Привет" in KOI8-R, with LF breaks: any conversion changes it.
const std::string kKoiPage = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";
const std::string kOutside = "<meta charset=koi8-r>\nexport PATH=/bin \xF0\xD2\xC9\n";

class LinksOutOfSite : public ::testing::Test {
 protected:
  LinksOutOfSite() {
    ::mkdir((top_ / "out").c_str(), 0755);
    ::mkdir(site_.c_str(), 0755);
    ::mkdir((site_ + "sub").c_str(), 0755);
    ts::WriteFile(top_ / "out/bashrc", kOutside);
    ts::WriteFile(top_ / "out/keys.htm", kOutside);
    ts::WriteFile(site_ + "page.htm", kKoiPage);
    ts::WriteFile(site_ + "sub/deep.htm", kKoiPage);
    Link("../out/bashrc", "index.htm");
    Link(top_ / "out/keys.htm", "sub/keys.htm");  // absolute
    Link("sub/deep.htm", "alias.htm");            // within the site
    Link("../page.htm", "sub/up.htm");            // within the site, from below
  }

  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (site_ + name).c_str()), 0) << name;
  }

  ts::TempDir top_;
  const std::string site_ = top_ / "site/";
};

TEST_F(LinksOutOfSite, TheCommandLineNamesThemAndLeavesTheirFilesAlone) {
  const testing_support::RecodeEnd end =
      ts::RunRecode(top_.path(), {"--no-journal", "--to", "utf-8", "--recursive", "site"});
  EXPECT_EQ(end.status, 1);
  EXPECT_NE(end.out.find("skipped site/index.htm: link to a file outside the folder: left alone\n"),
            std::string::npos)
      << end.out;
  EXPECT_NE(
      end.out.find("skipped site/sub/keys.htm: link to a file outside the folder: left alone\n"),
      std::string::npos)
      << end.out;
  EXPECT_EQ(ReadFile(top_ / "out/bashrc"), kOutside);
  EXPECT_EQ(ReadFile(top_ / "out/keys.htm"), kOutside);
  // The links within the site reach pages the walk takes anyway: each page
  // converted once, and every link still a link.
  EXPECT_NE(ReadFile(site_ + "page.htm"), kKoiPage);
  EXPECT_NE(ReadFile(site_ + "sub/deep.htm"), kKoiPage);
  struct stat st;
  for (const char* name : {"index.htm", "sub/keys.htm", "alias.htm", "sub/up.htm"}) {
    ASSERT_EQ(::lstat((site_ + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_NE(end.out.find("4 files: 2 converted, 0 saved, 2 skipped, 0 failed"), std::string::npos)
      << end.out;
}

TEST_F(LinksOutOfSite, ALinkTheUserNamesHimselfIsStillTaken) {
  const testing_support::RecodeEnd end =
      ts::RunRecode(top_.path(), {"--no-journal", "--to", "utf-8", "site/index.htm"});
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_NE(ReadFile(top_ / "out/bashrc"), kOutside);
}

TEST_F(LinksOutOfSite, TheWindowsFolderScanLeavesThemOutAndSaysWhich) {
  std::vector<std::string> links_out;
  const std::vector<std::string> listed = convert::ListFilesByExtension(site_, {"htm"}, &links_out);
  EXPECT_EQ(listed, (std::vector<std::string>{site_ + "alias.htm", site_ + "page.htm"}));
  EXPECT_EQ(links_out, std::vector<std::string>{site_ + "index.htm"});
}

}  // namespace
