// The content detector: one case per sample page in data/detect, whose name up
// to the first "_" is the expected answer; then what the pages cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "textlib/detect.h"

namespace {

namespace fs = std::filesystem;
using textlib::Charset;
using textlib::Detection;
using textlib::Reading;

// Checks how bytes become a reading, a letter count and a verdict on a declared encoding. Each
// sample page turns into a parameterized case whose expected answer is cut from its file name. The
// other detector tests pass hand-made bytes to DetectEncoding, and tables cover
// DeclarationLooksWrong and CharsetOf. The letter count and valid_utf8 are checked beside the
// reading because the verdict on a declaration depends on them too.
const fs::path kSamples = fs::path(TEST_DATA_DIR) / "detect";

// Runs while gtest registers the cases, before any test body. The folder must exist by then, or
// directory_iterator throws.
std::vector<std::string> SampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSamples))
    if (entry.path().extension() == ".htm") names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of the cases the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const fs::path& path) {
  // Binary mode, so that no platform changes the line ends or stops early: the detector must see
  // the exact bytes.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DetectSample : public testing::TestWithParam<std::string> {};

TEST_P(DetectSample, AnswersItsName) {
  const std::string name = GetParam();
  const std::string page = ReadFile(kSamples / name);
  // An unreadable file comes back as an empty string, which the detector would call ASCII; this
  // stops the case before that.
  ASSERT_FALSE(page.empty()) << name;
  const Detection found = textlib::DetectEncoding(page);
  // A name such as koi8-r_x.htm yields "koi8-r". Without a "_" the whole name, extension included,
  // would be compared and the case would fail.
  EXPECT_EQ(textlib::ReadingName(found.reading), name.substr(0, name.find('_')))
      << name << " (" << found.letters << " letters)";
}

INSTANTIATE_TEST_SUITE_P(Samples, DetectSample, testing::ValuesIn(SampleNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string id = fs::path(info.param).stem().string();
                           // gtest allows only letters, digits and "_" in a case name, so koi8-r_x
                           // becomes koi8_r_x. Two stems that differ only in punctuation would
                           // collide, and gtest rejects duplicate names.
                           std::replace_if(
                               id.begin(), id.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return id;
                         });

TEST(DetectSamples, FolderHoldsEveryAnswer) {
  // A missing sample would simply mean one case fewer and no failure, so the folder is checked for
  // at least one page per answer.
  std::vector<std::string> answers;
  for (const std::string& name : SampleNames()) answers.push_back(name.substr(0, name.find('_')));
  for (const char* answer : {"ascii", "utf-8", "windows-1251", "koi8-r", "ibm866", "iso-8859-5",
                             "x-mac-cyrillic", "koi8-u", "unknown"})
    EXPECT_NE(std::find(answers.begin(), answers.end(), answer), answers.end()) << answer;
}

// "Привет, как дела у тебя" in UTF-8: 18 Russian letters.
const std::string kUtf8Text =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBA\xD0\xB0\xD0\xBA "
    "\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0 \xD1\x83 \xD1\x82\xD0\xB5\xD0\xB1\xD1\x8F";

TEST(DetectUtf8, WellFormedRussianTextIsUtf8WithItsLetterCount) {
  const Detection found = textlib::DetectEncoding("<p>" + kUtf8Text + "</p>");
  EXPECT_EQ(found.reading, Reading::kUtf8);
  // 6 + 3 + 4 + 1 + 4 letters: characters are counted, not their 36 bytes, and the comma and
  // spaces are left out.
  EXPECT_EQ(found.letters, 18u);
}

TEST(DetectUtf8, OneIllFormedSequenceMakesThePageNotUtf8) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"overlong slash", "\xC0\xAF"},       {"overlong three-byte", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},        {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"lone continuation", "\x80"},        {"lead without continuation", "\xD0 "},
      {"cut short at the end", "\xE2\x80"},
  };
  for (const auto& c : cases) {
    const std::string page = "<p>" + kUtf8Text + "</p>" + c.bytes;
    EXPECT_NE(textlib::DetectEncoding(page).reading, Reading::kUtf8) << c.what;
    // Inside a value no reader sees, too: not seen is not left unread.
    const std::string hidden =
        "<p>" + kUtf8Text + "</p><a class=\"long-enough-to-search " + c.bytes + " x\">a</a>";
    EXPECT_NE(textlib::DetectEncoding(hidden).reading, Reading::kUtf8) << c.what << " hidden";
  }
}

// The opening of a long page gives the whole page's answer, cut wherever it
// falls; a page shorter than the opening is read whole.
TEST(DetectOpening, ALongPageReadsAsItsWholeAndAShortOneIsReadWhole) {
  for (std::size_t shift = 0; shift < 4; ++shift) {
    std::string page(shift, ' ');
    while (page.size() < 4 * textlib::kOpeningHighBytes) page += "<p>" + kUtf8Text + "</p>";
    const Detection opening = textlib::DetectOpening(page);
    EXPECT_EQ(opening.reading, Reading::kUtf8) << shift;
    EXPECT_LT(opening.letters, textlib::DetectEncoding(page).letters) << shift;
  }
  const std::string short_page = "<p>" + kUtf8Text + "</p>";
  EXPECT_EQ(textlib::DetectOpening(short_page).letters,
            textlib::DetectEncoding(short_page).letters);
}

// Well-formed UTF-8 is UTF-8 in any language; the letters it counts are its
// characters beyond ASCII, so that a declaration of another encoding on it can
// be called wrong.
TEST(DetectUtf8, AnyLanguageIsUtf8) {
  // The expected numbers are characters outside tags: the quotes row has two quotation marks, an
  // apostrophe and a dash, 4 characters in 12 bytes. The last row has its é inside a tag, so it
  // counts 0 yet still reads as UTF-8.
  const struct {
    const char* what;
    std::string page;
    std::size_t characters;
  } cases[] = {
      {"one pilcrow", "<h2>Usage<a href=\"#u\">\xC2\xB6</a></h2>", 1},
      {"quotes and dashes", "<p>\xE2\x80\x9CIt\xE2\x80\x99s \xE2\x80\x94 so\xE2\x80\x9D</p>", 4},
      {"one Russian letter among others", "\xC2\xAB\xD0\xAF\xC2\xBB \xE2\x80\x94 \xC2\xA9", 5},
      {"Greek", "<p>\xCE\xB1\xCE\xB2\xCE\xB3</p>", 3},
      {"only inside a tag", "<a href=\"caf\xC3\xA9.htm\">x</a>", 0},
  };
  for (const auto& c : cases) {
    const Detection found = textlib::DetectEncoding(c.page);
    EXPECT_EQ(found.reading, Reading::kUtf8) << c.what;
    EXPECT_EQ(found.letters, c.characters) << c.what;
    EXPECT_TRUE(found.valid_utf8) << c.what;
    EXPECT_FALSE(textlib::DeclarationLooksWrong(Charset::kUtf8, found)) << c.what;
  }
}

TEST(DetectUtf8, KoiYoThatIsWellFormedUtf8IsStillNeverAWrongUtf8Declaration) {
  // KOI8-R "её, её, её, её": eight letters, each pair U+0163 in UTF-8.
  const std::string page = "<p>\xC5\xA3, \xC5\xA3, \xC5\xA3, \xC5\xA3</p>";
  Detection found = textlib::DetectEncoding(page);
  EXPECT_EQ(found.reading, Reading::kKoi8r);
  EXPECT_TRUE(found.valid_utf8);
  // Eight letters are below the sixteen needed to call a declaration wrong, so without this the
  // two EXPECT_FALSE lines would hold whatever the reading. At 100 letters it is valid_utf8 that
  // spares the UTF-8 declaration, and the matching reading that spares KOI8-R.
  found.letters = 100;  // as though the page were long
  EXPECT_FALSE(textlib::DeclarationLooksWrong(Charset::kUtf8, found));
  EXPECT_FALSE(textlib::DeclarationLooksWrong(Charset::kKoi8r, found));
  EXPECT_TRUE(textlib::DeclarationLooksWrong(Charset::kWindows1251, found));
}

// What a reader sees: text between tags, and alt, title and content values.
TEST(DetectEightBit, ReadsTheValuesAReaderSees) {
  // Windows-1251 "Фотография главного здания" (24 letters).
  const std::string words =
      "\xD4\xEE\xF2\xEE\xE3\xF0\xE0\xF4\xE8\xFF \xE3\xEB\xE0\xE2\xED\xEE\xE3\xEE "
      "\xE7\xE4\xE0\xED\xE8\xFF";
  // Attribute names must match whole: data-alt ends in "alt" but counts nothing, and an alt beside
  // src does not make the src value count. The unquoted rows take just the first 10 or 6 letters,
  // because the space after the first word would end the value.
  const struct {
    std::string page;
    std::size_t letters;
  } cases[] = {
      {"<img alt=\"" + words + "\">", 24},
      {"<img ALT='" + words + "'>", 24},
      {"<a title=\"" + words + "\" href=x>y</a>", 24},
      {"<meta name=d content=\"" + words + "\">", 24},
      {"<title>" + words + "</title>", 24},
      {"<img src=\"" + words + "\">", 0},
      {"<img data-alt=\"" + words + "\">", 0},
      {"<img alt=\"x\" src=\"" + words + "\">", 0},
      {"<img alt=" + words.substr(0, 10) + ">", 10},
      {"<img alt=" + words.substr(0, 6) + ">", 6},
  };
  for (const auto& c : cases) {
    const Detection found = textlib::DetectEncoding(c.page);
    EXPECT_EQ(found.letters, c.letters) << c.page;
    // The limit comes from kTrustedLetters, so the rows need no change if it moves. A page with 0
    // counted letters is kUnknown, not ASCII, since it still contains bytes beyond ASCII.
    EXPECT_EQ(found.reading,
              c.letters >= textlib::kTrustedLetters ? Reading::kWindows1251 : Reading::kUnknown)
        << c.page;
  }
}

TEST(DetectEightBit, ReadsPastZeroBytes) {
  // Windows-1251 "Зима, снег, мороз" after a zero byte.
  const std::string page =
      std::string("<p>\0", 4) + "\xC7\xE8\xEC\xE0, \xF1\xED\xE5\xE3, \xEC\xEE\xF0\xEE\xE7</p>";
  // The explicit length 4 keeps the zero byte in the string; without it the literal would end at
  // "<p>". The 4 + 4 + 5 letters after it must all be counted.
  const Detection found = textlib::DetectEncoding(page);
  EXPECT_EQ(found.reading, Reading::kWindows1251);
  EXPECT_EQ(found.letters, 13u);
}

TEST(DetectEightBit, EmptyAndUnclosedTagPages) {
  EXPECT_EQ(textlib::DetectEncoding("").reading, Reading::kAscii);
  // A tag that never closes hides the rest of the page.
  const Detection found =
      textlib::DetectEncoding("<a href=\"x\xC7\xE8\xEC\xE0, \xF1\xED\xE5\xE3, \xEC\xEE\xF0");
  // The unclosed tag leaves no letter to count, but the bytes beyond ASCII rule out kAscii.
  EXPECT_EQ(found.reading, Reading::kUnknown);
  EXPECT_EQ(found.letters, 0u);
}

TEST(DeclarationLooksWrong, OnlyADifferentReadingWithSixteenLetters) {
  // The first two rows mark the limit: 16 letters are enough and 15 are not. kIbm866 and kCp866
  // are one encoding under two names, so they never conflict. kAscii and kUnknown contradict no
  // declaration, however many letters there are.
  const struct {
    Charset declared;
    Reading reading;
    std::size_t letters;
    bool wrong;
  } cases[] = {
      {Charset::kWindows1251, Reading::kKoi8r, 16, true},
      {Charset::kWindows1251, Reading::kKoi8r, 15, false},
      {Charset::kKoi8r, Reading::kWindows1251, 500, true},
      {Charset::kKoi8r, Reading::kUtf8, 16, true},
      {Charset::kUtf8, Reading::kWindows1251, 16, true},
      {Charset::kWindows1251, Reading::kCp866, 16, true},
      {Charset::kWindows1251, Reading::kMacCyrillic, 16, true},
      {Charset::kKoi8r, Reading::kKoi8u, 16, true},
      {Charset::kIbm866, Reading::kCp866, 500, false},
      {Charset::kKoi8r, Reading::kKoi8r, 500, false},
      {Charset::kUtf8, Reading::kUtf8, 500, false},
      {Charset::kKoi8r, Reading::kAscii, 500, false},
      {Charset::kKoi8r, Reading::kUnknown, 500, false},
  };
  for (const auto& c : cases) {
    // valid_utf8 is not given and keeps its default. The row that declares UTF-8 over a
    // Windows-1251 reading relies on it being false, as valid UTF-8 would clear the declaration.
    EXPECT_EQ(textlib::DeclarationLooksWrong(c.declared, Detection{c.reading, c.letters}), c.wrong)
        << textlib::ReadingName(c.reading) << " " << c.letters;
  }
}

// Russian text without capitals, я and ё reads the same in Mac Cyrillic and
// Windows-1251, and without Ukrainian letters the same in KOI8-U and KOI8-R:
// a page declaring the rarer one keeps its declaration.
TEST(DeclarationLooksWrong, NeverForADeclarationThatReadsAsWell) {
  const std::string lower_case =
      "<p>\xED\xE0\xF8 \xE3\xEE\xF0\xEE\xE4 \xF1\xF2\xEE\xE8\xF2 \xED\xE0 \xE1\xE5\xF0\xE5"
      "\xE3\xF3 \xF8\xE8\xF0\xEE\xEA\xEE\xE9 \xF0\xE5\xEA\xE8</p>";  // наш город стоит на берегу
                                                                     // широкой реки
  const Detection as_windows = textlib::DetectEncoding(lower_case);
  EXPECT_EQ(as_windows.reading, Reading::kWindows1251);
  EXPECT_EQ(as_windows.alike, Reading::kMacCyrillic);
  EXPECT_FALSE(textlib::DeclarationLooksWrong(Charset::kMacCyrillic, as_windows));
  EXPECT_TRUE(textlib::DeclarationLooksWrong(Charset::kIbm866, as_windows));

  // The same text in KOI8-R.
  const std::string koi =
      "<p>\xCE\xC1\xDB \xC7\xCF\xD2\xCF\xC4 \xD3\xD4\xCF\xC9\xD4 \xCE\xC1 \xC2\xC5\xD2\xC5"
      "\xC7\xD5 \xDB\xC9\xD2\xCF\xCB\xCF\xCA \xD2\xC5\xCB\xC9</p>";
  const Detection as_koi = textlib::DetectEncoding(koi);
  EXPECT_EQ(as_koi.reading, Reading::kKoi8r);
  EXPECT_FALSE(textlib::DeclarationLooksWrong(Charset::kKoi8u, as_koi));
  EXPECT_TRUE(textlib::DeclarationLooksWrong(Charset::kWindows1251, as_koi));

  // Windows-1251 capitals that are signs in Mac Cyrillic: the declaration of
  // Mac Cyrillic reads worse ("Справка" as "—правка").
  const Detection capitals = textlib::DetectEncoding(
      "<p>\xD1\xEF\xF0\xE0\xE2\xEA\xE0: \xD1\xF2\xE0\xF0\xFB\xE9 \xD2\xE5\xEA\xF1\xF2 "
      "\xD1\xEE\xE1\xF0\xE0\xED\xE8\xFF \xD1\xF2\xE0\xF2\xE5\xE9</p>");  // Справка: Старый Текст
                                                                         // Собрания Статей
  EXPECT_EQ(capitals.reading, Reading::kWindows1251);
  EXPECT_TRUE(textlib::DeclarationLooksWrong(Charset::kMacCyrillic, capitals));
}

TEST(CharsetOf, EveryReadingOfAnEncodingNamesIt) {
  EXPECT_EQ(textlib::CharsetOf(Reading::kWindows1251), Charset::kWindows1251);
  EXPECT_EQ(textlib::CharsetOf(Reading::kKoi8r), Charset::kKoi8r);
  EXPECT_EQ(textlib::CharsetOf(Reading::kUtf8), Charset::kUtf8);
  EXPECT_EQ(textlib::CharsetOf(Reading::kCp866), Charset::kIbm866);
  EXPECT_EQ(textlib::CharsetOf(Reading::kIso88595), Charset::kIso88595);
  EXPECT_EQ(textlib::CharsetOf(Reading::kMacCyrillic), Charset::kMacCyrillic);
  EXPECT_EQ(textlib::CharsetOf(Reading::kKoi8u), Charset::kKoi8u);
  // ASCII text fits these encodings equally well and kUnknown settles on none, so neither can name
  // one and the result is empty.
  for (Reading r : {Reading::kAscii, Reading::kUnknown})
    EXPECT_FALSE(textlib::CharsetOf(r).has_value()) << textlib::ReadingName(r);
}

}  // namespace
