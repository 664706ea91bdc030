// The INI layer: the integer rule, reading hand-written files, writing values
// so that every other line survives, and the file-level errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_error.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::ParseProfileInteger;
using platform::Profile;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Blanks may lead but not follow, and a sign goes before the hexadecimal prefix: "-$10" is -16,
// while "$-1" is no number. A leading zero does not mean octal, so "08" is 8.
TEST(ProfileInteger, ReadsDecimalAndHexadecimalAndNothingElse) {
  struct Case {
    const char* text;
    // Empty when the text is not a number as a whole or does not fit in 32 bits. No part of it is
    // used then: "1x" does not give 1.
    std::optional<std::int32_t> want;
  };
  // The smallest value is spelled -2147483647 - 1 because 2147483648 does not fit in an int, so
  // negating it would give a wider type.
  const Case cases[] = {
      {"0", 0},
      {"2", 2},
      {"-1", -1},
      {"+7", 7},
      {"08", 8},
      {"  12", 12},
      {"\t3", 3},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$1F", 31},
      {"$ff", 255},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},  // a hexadecimal number is a 32-bit pattern
      {"$7FFFFFFF", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"false", std::nullopt},
      {"1x", std::nullopt},
      {"1 2", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$-1", std::nullopt},
      {"0x1G", std::nullopt},
      {"- 1", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseProfileInteger(c.text), c.want) << '"' << c.text << '"';
}

// A file laid out by hand: comments, blank lines, odd spacing and letter case,
// quotes, a line that is no key, a key before any section, three line-break kinds.
constexpr char kHandWritten[] =
    "; written by hand\r\n"
    "Top=outside\r\n"
    "\r\n"
    "[any]\n"
    "  yesautoopenhtml =  0  \n"
    "Quoted = \"  spaced  \"\n"
    "Single='x'\n"
    "Mismatch=\"x'\n"
    "Twice=first\n"
    "Twice=second\n"
    "\n"
    "; about the next section\n"
    "[ FILES ]\r"
    "FileNameMainHTML=C:\\WEB\\INDEX.HTM\r"
    "NoEqualsSign\r"
    "=no name\r"
    "[Other]\n"
    "IndexInListFiles=7";

TEST(ProfileRead, FindsValuesByTheWindowsRules) {
  const Profile p(kHandWritten);
  // Letter case is ignored in section and key names, and blanks around the key and the value are
  // dropped.
  EXPECT_EQ(p.Find("ANY", "YesAutoOpenHTML"), "0");
  // The default is true, so false can only come from the 0 in the file.
  EXPECT_FALSE(p.ReadBool("ANY", "YesAutoOpenHTML", true));
  // One matching pair of quotes is taken off and the blanks inside it stay. Two different quotes,
  // as in Mismatch below, are part of the value.
  EXPECT_EQ(p.Find("Any", "quoted"), "  spaced  ");
  EXPECT_EQ(p.Find("ANY", "Single"), "x");
  EXPECT_EQ(p.Find("ANY", "Mismatch"), "\"x'");
  EXPECT_EQ(p.Find("ANY", "Twice"), "first");
  // The blanks inside "[ FILES ]" do not count, and a lone CR ends a line as well as LF does.
  EXPECT_EQ(p.Find("files", "FILENAMEMAINHTML"), "C:\\WEB\\INDEX.HTM");
  EXPECT_EQ(p.Find("ANY", "Top"), std::nullopt) << "a key before any section is in none";
  EXPECT_EQ(p.Find("FILES", "NoEqualsSign"), std::nullopt);
  // The line "=no name" has an empty key, but asking for an empty key still finds nothing.
  EXPECT_EQ(p.Find("FILES", ""), std::nullopt);
  EXPECT_EQ(p.ReadInteger("FILES", "IndexInListFiles", -1), -1) << "that key is in [Other]";
  // The last line of the file has no line break and is read all the same.
  EXPECT_EQ(p.ReadInteger("Other", "IndexInListFiles", -1), 7);
  EXPECT_EQ(p.ReadString("Missing", "Key", "default"), "default");
}

TEST(ProfileRead, StringsAreCutAt2047Bytes) {
  // 3000 bytes go in and the first 2047 come out.
  const Profile p("[S]\r\nK=" + std::string(3000, 'a') + "\r\n");
  EXPECT_EQ(p.Find("S", "K"), std::string(2047, 'a'));
}

TEST(ProfileWrite, AFreshFileGetsEachSectionOnceWithItsKeysInTheOrderWritten) {
  Profile p;
  p.Write("One", "a", "1");
  p.Write("Two", "b", "2");
  p.Write("one", "c", "3");
  p.Write("Two", "B", "4");
  // "one" finds the section [One], which keeps its first spelling. "B" replaces the line of "b"
  // where it stands, with the new spelling of the key as well as the new value.
  EXPECT_EQ(p.Text(), "[One]\r\na=1\r\nc=3\r\n[Two]\r\nB=4\r\n");
}

TEST(ProfileWrite, ChangesOneLineAndKeepsEveryOther) {
  Profile p(kHandWritten);
  // The whole line is written anew, so the old spacing and the old letter case of the key go with
  // the old value.
  p.Write("ANY", "YesAutoOpenHTML", "1");     // replaced where it stands
  p.Write("ANY", "Twice", "new");             // the first of two
  // It lands after "Twice=second" and before the blank line, so the comment about the next section
  // stays next to that section.
  p.Write("Any", "Added", "5");               // after the section's last key
  // "NoEqualsSign" and "=no name" do not count as keys, so the new line goes above them, right
  // after FileNameMainHTML.
  p.Write("FILES", "IndexInListFiles", "1");  // in [FILES], not [Other]
  p.Write("New Section", "Key", "");          // at the end of the file
  // Every line break comes out as CR LF, whichever of the three kinds it was, and the last line
  // gains one.
  EXPECT_EQ(p.Text(),
            "; written by hand\r\n"
            "Top=outside\r\n"
            "\r\n"
            "[any]\r\n"
            "YesAutoOpenHTML=1\r\n"
            "Quoted = \"  spaced  \"\r\n"
            "Single='x'\r\n"
            "Mismatch=\"x'\r\n"
            "Twice=new\r\n"
            "Twice=second\r\n"
            "Added=5\r\n"
            "\r\n"
            "; about the next section\r\n"
            "[ FILES ]\r\n"
            "FileNameMainHTML=C:\\WEB\\INDEX.HTM\r\n"
            "IndexInListFiles=1\r\n"
            "NoEqualsSign\r\n"
            "=no name\r\n"
            "[Other]\r\n"
            "IndexInListFiles=7\r\n"
            "[New Section]\r\n"
            "Key=\r\n");
}

TEST(ProfileWrite, AKeyGoesRightUnderItsSectionWhenItHasNoKeys) {
  Profile p("[A]\r\n; note\r\n[B]\r\nX=1\r\n");
  // The comment line is not a key, so there is no last key to follow and the new line goes
  // directly under the header.
  p.Write("A", "K", "v");
  EXPECT_EQ(p.Text(), "[A]\r\nK=v\r\n; note\r\n[B]\r\nX=1\r\n");
}

TEST(ProfileWrite, ALineBreakEndsTheValue) {
  // Each value is cut at its first CR or LF, which leaves "x" in all three. Otherwise the rest
  // would become lines of their own, such as a second [ANY] section.
  for (const char* value : {"x\r\n[ANY]\r\nYesAutoOpenHTML=0", "x\n[ANY]", "x\rY=1"}) {
    Profile p("[ANY]\r\nYesAutoOpenHTML=1\r\n");
    p.Write("FILES", "FileNameMainHTML", value);
    EXPECT_EQ(p.Text(), "[ANY]\r\nYesAutoOpenHTML=1\r\n[FILES]\r\nFileNameMainHTML=x\r\n");
    // The default 7 differs from both 0 and 1, so the 1 must have been read from the text.
    EXPECT_EQ(p.ReadInteger("ANY", "YesAutoOpenHTML", 7), 1);
  }
}

TEST(ProfileWrite, EveryValueReadsBackAsWritten) {
  // Reading drops outer blanks and one pair of quotes, so values that begin or end with these must
  // be quoted when written.
  const char* values[] = {"plain", "",  " leading",  "trailing\t", "\"quoted\"",      "'single'",
                          "\"",    "'", "a \"b\" c", "\"open",     "C:\\WEB\\x y.htm"};
  for (const char* value : values) {
    Profile p;
    p.Write("S", "K", value);
    // A fresh Profile built from the text takes part, so the value has to survive the written form
    // and not just the memory of the object that wrote it.
    EXPECT_EQ(Profile(p.Text()).Find("s", "k"), value) << p.Text();
  }
  Profile p;
  p.Write("S", "K", "plain");
  EXPECT_EQ(p.Text(), "[S]\r\nK=plain\r\n") << "only values that need them get quotes";
}

TEST(ProfileFile, WritingSeveralValuesEqualsWritingThemOneByOne) {
  TempDir dir;
  WriteFile(dir / "one.ini", kHandWritten);
  WriteFile(dir / "all.ini", kHandWritten);
  // NEW/A comes twice, so the entries must be applied in order: "z" has to replace "x" and not add
  // a second line.
  const std::vector<platform::ProfileEntry> entries = {
      {"ANY", "YesAutoOpenHTML", "1"}, {"NEW", "A", "x"}, {"FILES", "K", "y"}, {"NEW", "A", "z"}};
  for (const auto& e : entries)
    platform::WriteProfileString(dir / "one.ini", e.section, e.key, e.value);
  platform::WriteProfile(dir / "all.ini", entries);
  EXPECT_EQ(ReadFile(dir / "all.ini"), ReadFile(dir / "one.ini"));
  EXPECT_EQ(platform::ReadProfileString(dir / "all.ini", "new", "a", "-"), "z");
  // Only one.ini and all.ini may be there; a leftover from writing would make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
      << "no temporary file is left";
}

TEST(ProfileFile, ReadingAFileThatIsNotThereGivesTheDefault) {
  TempDir dir;
  // A folder can exist under the name and still not be read as a file. It is treated like a
  // missing file.
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_EQ(platform::ReadProfileString(dir / "missing.ini", "S", "K", "d"), "d");
  EXPECT_EQ(platform::ReadProfileString(dir / "folder.ini", "S", "K", "d"), "d");
}

TEST(ProfileFile, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
  TempDir dir;
  WriteFile(dir / "plain", "x");
  std::filesystem::create_directory(dir / "folder.ini");
  // Too large to be read back: rewriting it would lose what it holds.
  const std::string huge = dir / "huge.ini";
  WriteFile(huge, "[S]\r\nK=1\r\n");
  // Growing the file with truncate fills it with zero bytes up to 64 MiB without writing them out.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{64} << 20), 0);

  // Three ways to fail: the parent is a regular file, the path is a folder, and the file is too
  // large.
  for (const std::string& path : {dir / "plain/x.ini", dir / "folder.ini", huge}) {
    try {
      platform::WriteProfileString(path, "S", "K", "v");
      ADD_FAILURE() << "no error for " << path;
    } catch (const platform::FileError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
  }
  // The size and the first ten bytes, which are the two lines written above, show that the file
  // was not replaced or shortened.
  EXPECT_EQ(std::filesystem::file_size(huge), std::uintmax_t{64} << 20);
  EXPECT_EQ(ReadFile(huge).substr(0, 10), "[S]\r\nK=1\r\n");
}

}  // namespace
