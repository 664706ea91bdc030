// Upper case for native names and the extension rule built on it, shared by
// the window and the command line: Unicode for UTF-8, Windows-1251 for the rest.
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "convert/page_extensions.h"

namespace {

TEST(UpCaseName, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.htm", "INDEX.HTM"},
      {"/папка/страница ёж.htm", "/ПАПКА/СТРАНИЦА ЁЖ.HTM"},
      // The Windows-1251 map on UTF-8 bytes would give "Ш" (D0 A8) here.
      {"и", "И"},
      // Bytes outside UTF-8 are Windows-1251: "пр" and "ё".
      {"\xEF\xF0\xB8.htm", "\xCF\xD0\xA8.HTM"},
      {"дир/\xEF\xF0.htm", "ДИР/\xCF\xD0.HTM"},
      {"", ""},
  };
  for (const auto& [name, want] : cases) {
    std::string key = name;
    convert::UpCaseName(key);
    EXPECT_EQ(key, want) << name;
  }
}

// One rule for a line of the window's extension list and an item of --ext.
TEST(ExtensionOfLine, TrimsDropsOneDotAndUpCases) {
  const std::pair<const char*, const char*> cases[] = {
      {" .htm ", "HTM"}, {"..htm", ".HTM"}, {".", ""},        {"   ", ""},
      {"h?m", "H?M"},    {"и", "И"},        {"\xE8", "\xC8"},  // "и" in Windows-1251
  };
  for (const auto& [line, want] : cases) {
    EXPECT_EQ(convert::ExtensionOfLine(line), want) << line;
  }
  EXPECT_EQ(cli::ParseExtensions("htm, .и ,."), (std::vector<std::string>{"HTM", "И"}));
}

}  // namespace
