// Legacy names to UTF-8: each name read in the encoding its letters read as,
// a name of no sure reading left, and a run's plan that never gives a name
// twice nor over anything that exists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "convert/links/name_plan.h"
#include "convert/links/utf8_name.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in UTF-8, and the same word in the legacy encodings.
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string kPrivetKoi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kPrivet866 = "\x8F\xE0\xA8\xA2\xA5\xE2";

TEST(Utf8NameOf, EachNameInTheEncodingItReadsAs) {
  struct Case {
    const char* why;
    std::string name;
    std::string utf8;
    bool unsure;
  };
  const Case cases[] = {
      {"Windows-1251", kPrivet1251 + ".htm", kPrivetUtf8 + ".htm", false},
      {"KOI8-R", kPrivetKoi8 + ".htm", kPrivetUtf8 + ".htm", false},
      {"CP866", kPrivet866 + ".htm", kPrivetUtf8 + ".htm", false},
      // "Главная" in Windows-1251: "цКЮБМЮЪ" in KOI8-R mixes cases.
      {"Windows-1251, capital first", "\xC3\xEB\xE0\xE2\xED\xE0\xFF.htm",
       "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xB0\xD1\x8F.htm", false},
      // "ДОКУМЕНТАЦИЯ" in Windows-1251 is "дплхнемр..." in KOI8-R: both read
      // as one case, the detector tells them apart on twelve letters.
      {"Windows-1251 capitals, long", "\xC4\xCE\xCA\xD3\xCC\xC5\xCD\xD2\xC0\xD6\xC8\xDF",
       "\xD0\x94\xD0\x9E\xD0\x9A\xD0\xA3\xD0\x9C\xD0\x95\xD0\x9D\xD0\xA2\xD0\x90\xD0\xA6\xD0\x98"
       "\xD0\xAF",
       false},
      // "ПРИВЕТ" in Windows-1251 or "опхбер" in KOI8-R: six letters tell nothing.
      {"too short to tell", "\xCF\xD0\xC8\xC2\xC5\xD2.htm", "\xCF\xD0\xC8\xC2\xC5\xD2.htm", true},
      {"no reading gives words", "\xA9\xF0.htm", "\xA9\xF0.htm", true},
      {"UTF-8 already", kPrivetUtf8 + ".htm", kPrivetUtf8 + ".htm", false},
      {"ASCII", "Index.HTM", "Index.HTM", false},
  };
  for (const Case& c : cases) {
    const convert::Utf8Name name = convert::Utf8NameOf(c.name);
    EXPECT_EQ(name.name, c.utf8) << c.why;
    EXPECT_EQ(name.unsure, c.unsure) << c.why;
  }
}

TEST(NamePlan, NoNameGivenTwiceNorOverAnythingThatExists) {
  TempDir site;
  const std::string privet = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.htm";
  ::mkdir((site / "sub").c_str(), 0700);
  // Two spellings of one word take one UTF-8 name: neither moves.
  WriteFile(site / (kPrivet1251 + ".htm"), "a");
  WriteFile(site / (kPrivetKoi8 + ".htm"), "b");
  // Its UTF-8 name, lower-cased ("привет.htm"), is there already.
  WriteFile(site / ("sub/" + kPrivet866 + ".htm"), "c");
  WriteFile(site / ("sub/" + privet), "d");
  WriteFile(site / "sub/\xCF\xD0\xC8\xC2\xC5\xD2.htm", "e");
  WriteFile(site / "sub/\xC3\xEB\xE0\xE2\xED\xE0\xFF.HTM", "f");
  const std::string deep = site / ("sub/" + kPrivet1251);
  ::mkdir(deep.c_str(), 0700);

  const convert::NamePlan plan(
      {site / (kPrivet1251 + ".htm"), site / (kPrivetKoi8 + ".htm"),
       site / ("sub/" + kPrivet866 + ".htm"), site / "sub/\xCF\xD0\xC8\xC2\xC5\xD2.htm",
       site / "sub/\xC3\xEB\xE0\xE2\xED\xE0\xFF.HTM", site / "missing\xCF.htm"},
      {site / "sub/", deep + "/"}, true);

  struct Expected {
    std::string path;
    std::string to;
    convert::NameKept kept;
  };
  const Expected files[] = {
      {site / (kPrivet1251 + ".htm"), site / (kPrivet1251 + ".htm"), convert::NameKept::kShared},
      {site / (kPrivetKoi8 + ".htm"), site / (kPrivetKoi8 + ".htm"), convert::NameKept::kShared},
      {site / ("sub/" + kPrivet866 + ".htm"), site / ("sub/" + kPrivet866 + ".htm"),
       convert::NameKept::kTaken},
      {site / "sub/\xCF\xD0\xC8\xC2\xC5\xD2.htm", site / "sub/\xCF\xD0\xC8\xC2\xC5\xD2.htm",
       convert::NameKept::kUnsure},
      // Lower-cased once it is UTF-8.
      {site / "sub/\xC3\xEB\xE0\xE2\xED\xE0\xFF.HTM",
       site / "sub/\xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xB0\xD1\x8F.htm",
       convert::NameKept::kNo},
      {site / "missing\xCF.htm", site / "missing\xCF.htm", convert::NameKept::kNo},
  };
  for (const Expected& file : files) {
    const convert::PlannedName planned = plan.OfFile(file.path);
    EXPECT_EQ(planned.to, file.to) << file.path;
    EXPECT_EQ(planned.kept, file.kept) << file.path;
  }
  EXPECT_EQ(plan.OfFile(site / ("sub/" + kPrivet866 + ".htm")).wanted, site / ("sub/" + privet));

  // The deepest folder first; one already in UTF-8 stays.
  ASSERT_EQ(plan.Folders().size(), 2u);
  EXPECT_EQ(plan.Folders()[0].from, deep);
  EXPECT_EQ(plan.Folders()[0].to, site / ("sub/" + kPrivetUtf8));
  EXPECT_EQ(plan.Folders()[1].to, plan.Folders()[1].from);
}

}  // namespace
