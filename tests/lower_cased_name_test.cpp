// Lower-cased file names: UTF-8 by the Unicode rules, an 8-bit name in the
// encoding its letters read as, and a name of no sure reading left as it is.
#include <gtest/gtest.h>

#include <string>

#include "convert/links/lower_cased_path.h"

namespace {

TEST(LowerCaseFileName, EachNameInTheEncodingItReadsAs) {
  struct Case {
    const char* why;
    std::string path;
    std::string lower;
    bool case_kept;
  };
  const Case cases[] = {
      {"UTF-8, folders kept", "Web/\xD0\x9F\xD1\x80\xD0\xB8.HTM",
       "Web/\xD0\xBF\xD1\x80\xD0\xB8.htm", false},
      // "Привет" in KOI8-R reads "рТЙЧЕФ" as Windows-1251: only KOI8-R gives a word.
      {"KOI8-R capital", "\xF0\xD2\xC9\xD7\xC5\xD4.HTM", "\xD0\xD2\xC9\xD7\xC5\xD4.htm", false},
      // "Привет" in Windows-1251 reads "оПХБЕР" as KOI8-R.
      {"Windows-1251 capital", "\xCF\xF0\xE8\xE2\xE5\xF2.HTM", "\xEF\xF0\xE8\xE2\xE5\xF2.htm",
       false},
      // "ДОКУМЕНТАЦИЯ" in Windows-1251 is "опхбер..." in KOI8-R, both one case:
      // the detector reads twelve letters.
      {"Windows-1251 capitals, long", "\xC4\xCE\xCA\xD3\xCC\xC5\xCD\xD2\xC0\xD6\xC8\xDF.htm",
       "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0\xF6\xE8\xFF.htm", false},
      // "ПРИВЕТ" in Windows-1251 or "опхбер" in KOI8-R: six letters tell nothing.
      {"too short to tell", "\xCF\xD0\xC8\xC2\xC5\xD2.HTM", "\xCF\xD0\xC8\xC2\xC5\xD2.HTM", true},
      {"one letter, two readings", "Win\xC0.HTM", "Win\xC0.HTM", true},
      // "©№" in Windows-1251 or ISO-8859-5, "╘Ё" in KOI8-R, "йЁ" in CP866.
      {"no reading gives words", "\xA9\xF0.HTM", "\xA9\xF0.HTM", true},
      {"ASCII", "dir/Index.HTM", "dir/index.htm", false},
  };
  for (const Case& c : cases) {
    const convert::CasedPath cased = convert::LowerCaseFileName(c.path);
    EXPECT_EQ(cased.path, c.lower) << c.why;
    EXPECT_EQ(cased.case_kept, c.case_kept) << c.why;
  }
}

}  // namespace
