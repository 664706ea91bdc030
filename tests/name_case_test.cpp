// Upper case for native names: Unicode for UTF-8, Windows-1251 for the rest.
#include <gtest/gtest.h>

#include "ui/name_case.h"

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
    ui::UpCaseName(key);
    EXPECT_EQ(key, want) << name;
  }
}

}  // namespace
