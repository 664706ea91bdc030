// A small site with mixed-case names (pages, style sheets, pictures, a
// folder, a Cyrillic name) and a walker that follows its relative links.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

namespace site_fs = std::filesystem;

struct SiteFile {
  const char* name;
  const char* text;
};

// The relative links counted by kSiteLinks are 7 in Index.HTM, 4 in Sub/Page.HTM, 2 each in
// Sub/Other.Htm and Style.CSS, and 1 each in Sub/Extra.CSS and the Cyrillic page, 17 in all. The
// http and mailto links are not among them. Changing a link here means changing that number too.
inline const SiteFile kSite[] = {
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

// The extension is compared in lower case, so "Index.HTM" and "Other.Htm" both count as pages,
// while a ".GIF" is only ever a link's target.
inline bool IsPage(const site_fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".htm" || extension == ".css";
}

inline std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the "%"; a "%" nearer the end is copied as it is. "%D0%9C"
    // becomes the two bytes D0 9C, and "%20" a blank. The two characters must begin with a hex
    // digit, since std::stoi throws when it finds no number.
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
inline std::vector<std::string> BrokenLinks(const std::string& root, int& walked) {
  // Three alternatives: an attribute's value, a url() and an @import. The first two have a group
  // each for double-quoted, single-quoted and bare text, which with the @import makes seven
  // groups.
  static const std::regex kLink(
      R"re((?:href|src|action|background)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"
      R"re(|url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]+))|@import\s*"([^"]*)")re",
      std::regex::icase);
  // A scheme, a leading "/" or a bare fragment takes a link out of the walk before it is counted.
  static const std::regex kNotRelative(R"(^([a-zA-Z][a-zA-Z0-9+.-]*:|/|#))");
  std::vector<std::string> broken;
  walked = 0;
  for (const auto& entry : site_fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !IsPage(entry.path())) continue;
    const std::string text = ReadFile(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it) {
      std::string link;
      // One alternative matches at a time, so at most one group is set, and it holds the link
      // without its quotes.
      for (std::size_t group = 1; group < it->size(); ++group) {
        if ((*it)[group].matched) link = (*it)[group].str();
      }
      if (std::regex_search(link, kNotRelative)) continue;
      ++walked;
      // The query and fragment are cut off before percent-decoding, so an escaped "%23" or "%3F"
      // stays part of the file name.
      std::string file = link.substr(0, link.find_first_of("?#"));
      // Erases the four characters after the "&": "a&amp;b.htm" becomes "a&b.htm".
      for (std::size_t at; (at = file.find("&amp;")) != std::string::npos;) file.erase(at + 1, 4);
      // Links resolve against the folder of the page that holds them, not against root.
      const site_fs::path target = entry.path().parent_path() / PercentDecoded(file);
      if (!site_fs::is_regular_file(target)) broken.push_back(entry.path().string() + ": " + link);
    }
  }
  return broken;
}

// Writes kSite under root; returns its files in kSite's order.
inline std::vector<std::string> WriteSite(const std::string& root) {
  std::vector<std::string> files;
  for (const SiteFile& file : kSite) {
    // Plain concatenation, so root must end in "/".
    const std::string path = root + file.name;
    // Names such as "Sub/Page.HTM" need their folder before the file can be written.
    site_fs::create_directories(site_fs::path(path).parent_path());
    WriteFile(path, file.text);
    files.push_back(path);
  }
  return files;
}

// Relative links in kSite.
inline constexpr int kSiteLinks = 17;

}  // namespace testing_support
