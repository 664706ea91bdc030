// A small site with mixed-case names, saved under lower-case names the way
// the batch does it: afterwards every relative link still finds its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/link_rewrite.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct SiteFile {
  const char* name;
  const char* text;
};

const SiteFile kSite[] = {
    {"Index.HTM",
     "<html><head><link rel=\"stylesheet\" href=\"Style.CSS\">\r\n"
     "<style>body { background: url('Pics/Back.GIF') }</style></head><body>\r\n"
     "<a href=\"Sub/Page.HTM#Part2\">1</a> <a href=\"Sub/Page.HTM?x=1&amp;y=2\">2</a>\r\n"
     "<a href=\"%D0%9C%D0%BE%D0%B9%20%D0%A4%D0%B0%D0%B9%D0%BB.HTM\">3</a>\r\n"
     "<a href=\"Мой Файл.HTM#н\">4</a> <img src=Pics/Logo.GIF>\r\n"
     "<a href=\"http://example.com/Index.HTM\">5</a> <a href=\"mailto:me@example.com\">6</a>\r\n"
     "</body></html>\r\n"},
    {"Sub/Page.HTM",
     "<body background=\"../Pics/Back.GIF\"><a href=\"../Index.HTM\">up</a>\r\n"
     "<a href=\"./Other.Htm#x\">next</a> <form action=\"../Index.HTM?go=1\"></form></body>\r\n"},
    {"Sub/Other.Htm",
     "<p style=\"background: url(../Pics/Logo.GIF)\"><a href='../Sub/Page.HTM'>back</a></p>\r\n"},
    {"Style.CSS", "@import \"Sub/Extra.CSS\";\r\nbody { background: url(Pics/Back.GIF) }\r\n"},
    {"Sub/Extra.CSS", "h1 { background: url(\"../Pics/Logo.GIF\") }\r\n"},
    {"Мой Файл.HTM", "<a href=\"Index.HTM\">home</a>\r\n"},
    {"Pics/Back.GIF", "GIF89a"},
    {"Pics/Logo.GIF", "GIF89a"},
};

bool IsPage(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".htm" || extension == ".css";
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Every relative link of every page under root, read as a browser reads it,
// that does not lead to an existing file; counts the links walked.
std::vector<std::string> BrokenLinks(const std::string& root, int& walked) {
  static const std::regex kLink(
      R"re((?:href|src|action|background)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"
      R"re(|url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]+))|@import\s*"([^"]*)")re",
      std::regex::icase);
  static const std::regex kNotRelative(R"(^([a-zA-Z][a-zA-Z0-9+.-]*:|/|#))");
  std::vector<std::string> broken;
  walked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !IsPage(entry.path())) continue;
    const std::string text = ReadFile(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it) {
      std::string link;
      for (std::size_t group = 1; group < it->size(); ++group) {
        if ((*it)[group].matched) link = (*it)[group].str();
      }
      if (std::regex_search(link, kNotRelative)) continue;
      ++walked;
      std::string file = link.substr(0, link.find_first_of("?#"));
      for (std::size_t at; (at = file.find("&amp;")) != std::string::npos;) file.erase(at + 1, 4);
      const fs::path target = entry.path().parent_path() / PercentDecoded(file);
      if (!fs::is_regular_file(target)) broken.push_back(entry.path().string() + ": " + link);
    }
  }
  return broken;
}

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
