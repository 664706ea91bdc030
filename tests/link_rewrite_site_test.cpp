// A small site with mixed-case names, saved under lower-case names the way
// the batch does it: afterwards every relative link still finds its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/links/link_rewrite.h"
#include "tests/support/mixed_case_site.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BrokenLinks;
using testing_support::IsPage;
using testing_support::kSite;
using testing_support::ReadFile;
using testing_support::SiteFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(LinkRewriteSite, EveryRelativeLinkResolvesAfterLowerCaseNames) {
  TempDir site;
  std::vector<std::string> files;
  for (const SiteFile& file : kSite) {
    fs::create_directories(fs::path(site / file.name).parent_path());
    WriteFile(site / file.name, file.text);
    files.push_back(site / file.name);
  }
  int walked = 0;
  ASSERT_EQ(BrokenLinks(site.path(), walked), std::vector<std::string>());
  ASSERT_EQ(walked, 17);

  // One pass to learn the renames, then each page rewritten and saved under
  // its new name, the old name removed.
  const convert::Renames renames = convert::RenamesOfRun(files, convert::LowerCasedPath);
  ASSERT_EQ(renames.size(), files.size());
  convert::LinkRewriter rewriter(renames);
  std::size_t rewritten = 0;
  for (const std::string& file : files) {
    const std::string& saved = renames.at(file);
    if (IsPage(file)) {
      std::string text = ReadFile(file);
      rewritten += rewriter.Rewrite(text, saved);
      WriteFile(saved, text);
      fs::remove(file);
    } else {
      fs::rename(file, saved);
    }
  }

  EXPECT_EQ(BrokenLinks(site.path(), walked), std::vector<std::string>());
  EXPECT_EQ(walked, 17);
  EXPECT_EQ(rewritten, 17u);
  const std::string index = ReadFile(site / "index.htm");
  EXPECT_NE(index.find("\"http://example.com/Index.HTM\""), std::string::npos);
  EXPECT_NE(index.find("\"Sub/page.htm?x=1&amp;y=2\""), std::string::npos);
  EXPECT_NE(index.find("\"%D0%BC%D0%BE%D0%B9%20%D1%84%D0%B0%D0%B9%D0%BB.htm\""), std::string::npos);
}

}  // namespace
