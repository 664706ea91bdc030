// Small pages and folder listings for the tests of the batch.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// "Привет" in each encoding.
inline constexpr char kHelloWin[] = "\xCF\xF0\xE8\xE2\xE5\xF2";
inline constexpr char kHelloKoi[] = "\xF0\xD2\xC9\xD7\xC5\xD4";

// A page whose meta tag declares charset (nothing when it is empty), with
// hello in a paragraph and br after each line.
inline std::string Page(const std::string& charset, const char* hello, const char* br = "\n") {
  const std::string meta = charset.empty() ? "<meta name=x>" : "<meta charset=" + charset + ">";
  return "<html><head>" + meta + "</head>" + br + "<p>" + hello + "</p>" + br;
}

// A KOI8-R page as written by hand, and the same page after the window's batch
// made it Windows-1251 (every break CR LF) and after the command line did (its
// LF breaks kept).
inline const std::string kKoiPage = Page("koi8-r", kHelloKoi);
inline const std::string kKoiPageAs1251 = Page("WINDOWS-1251", kHelloWin, "\r\n");
inline const std::string kKoiPageAs1251BreaksKept = Page("WINDOWS-1251", kHelloWin);

// The names in folder, hidden ones included (a stray temporary file shows), sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
