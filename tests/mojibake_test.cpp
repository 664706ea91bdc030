// Text decoded twice: one case per sample page in data/mojibake, whose name up
// to the second "_" says how it was damaged (WRITTEN_as_READ) and whose
// NAME.repaired.htm is the page before the damage; clean_* pages hold none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/page/page_text.h"
#include "platform/utf8.h"
#include "textlib/encodings.h"
#include "textlib/mojibake.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TEST_DATA_DIR) / "mojibake";

std::u32string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  return convert::DecodedText(bytes, convert::Charset::kUtf8);
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) platform::AppendUtf8(out, c);
  return out;
}

std::vector<std::string> SampleStems() {
  std::vector<std::string> stems;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".htm" && name.find(".repaired.") == std::string::npos)
      stems.push_back(entry.path().stem().string());
  }
  std::sort(stems.begin(), stems.end());
  return stems;
}

class MojibakeSample : public testing::TestWithParam<std::string> {};

TEST_P(MojibakeSample, RepairsWhatItsNameSaysAndNothingElse) {
  const std::string stem = GetParam();
  const std::u32string page = ReadText(kSamples / (stem + ".htm"));
  ASSERT_FALSE(page.empty()) << stem;
  const std::vector<textlib::DamagedRun> runs = textlib::FindDoubleDecoded(page);
  if (stem.rfind("clean_", 0) == 0) {
    for (const auto& run : runs) {
      ADD_FAILURE() << stem << ": took \"" << Utf8(page.substr(run.begin, run.end - run.begin))
                    << "\" for " << run.how.written << " read as " << run.how.read;
    }
    return;
  }
  ASSERT_FALSE(runs.empty()) << stem;
  for (const auto& run : runs) {
    EXPECT_EQ(std::string(run.how.written) + "_as_" + std::string(run.how.read),
              stem.substr(0, stem.find('_', stem.find("_as_") + 4)))
        << stem << ": " << Utf8(run.repaired);
  }
  EXPECT_EQ(Utf8(textlib::Repaired(page, runs)),
            Utf8(ReadText(kSamples / (stem + ".repaired.htm"))));
}

INSTANTIATE_TEST_SUITE_P(Samples, MojibakeSample, testing::ValuesIn(SampleStems()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           std::replace_if(
                               id.begin(), id.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return id;
                         });

// Runs are found as code-point offsets into the text, and a repair leaves
// everything around them as it was.
TEST(Mojibake, RunsStandWhereTheDamageIs) {
  const std::u32string text = U"Чисто: РџСЂРёРІРµС‚, РјРёСЂ! И снова чисто.";
  const auto runs = textlib::FindDoubleDecoded(text);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Utf8(text.substr(runs[0].begin, runs[0].end - runs[0].begin)), "РџСЂРёРІРµС‚, РјРёСЂ");
  EXPECT_EQ(Utf8(runs[0].repaired), "Привет, мир");
  EXPECT_EQ(Utf8(textlib::Repaired(text, runs)), "Чисто: Привет, мир! И снова чисто.");
}

// Where runs stand among stretches of markup and ASCII text, which are
// passed over many characters at a time, changes nothing but their offsets,
// and whatever ends a run there ends it.
TEST(Mojibake, RunsAreFoundWhereverTheyStandAmongMarkup) {
  const std::u32string damaged = U"РџСЂРёРІРµС‚, РјРёСЂ";
  const std::u32string ends[] = {U"\r", U"\n", U"<br>"};
  const textlib::CodeTable& table = *textlib::EncodingOf(textlib::Charset::kWindows1251).to_unicode;
  for (std::size_t before = 0; before < 40; ++before) {
    for (const std::size_t after : {0, 1, 15, 16, 17, 40}) {
      const std::u32string head =
          U"<p class=\"" + std::u32string(before, U'a') + U"\">" + std::u32string(before % 3, U' ');
      const std::u32string middle = ends[before % 3] + std::u32string(after, U' ');
      const std::u32string text = head + damaged + middle + damaged + U"! И снова чисто." +
                                  std::u32string(after, U'b') + U"</p>\n";
      const auto runs = textlib::FindDoubleDecoded(text);
      ASSERT_EQ(runs.size(), 2u) << before << " " << after;
      // The same page's bytes in Windows-1251, which holds every character.
      std::string bytes;
      for (const char32_t c : text) {
        const auto at = std::find(table.begin(), table.end(), c);
        ASSERT_NE(at, table.end());
        bytes.push_back(static_cast<char>(at - table.begin()));
      }
      const auto from_bytes = textlib::FindDoubleDecoded(bytes, table);
      ASSERT_EQ(from_bytes.size(), 2u) << before << " " << after;
      EXPECT_EQ(runs[0].begin, head.size()) << before << " " << after;
      EXPECT_EQ(runs[1].begin, head.size() + damaged.size() + middle.size())
          << before << " " << after;
      for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].end - runs[i].begin, damaged.size()) << before << " " << after;
        EXPECT_EQ(Utf8(runs[i].repaired), "Привет, мир");
        EXPECT_EQ(from_bytes[i].begin, runs[i].begin);
        EXPECT_EQ(from_bytes[i].end, runs[i].end);
        EXPECT_EQ(from_bytes[i].repaired, runs[i].repaired);
      }
    }
  }
}

// An 8-bit page is searched on its bytes, decoding only what may hold damage:
// the same runs as on its text decoded whole, for the sample pages' bytes
// read in every 8-bit table (UTF-8 read so is damage itself).
TEST(Mojibake, AnEightBitPageReadsAsItsDecodedText) {
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (const textlib::Encoding& encoding : textlib::Encodings()) {
      if (encoding.to_unicode == nullptr || !encoding.russian) continue;
      const auto runs = textlib::FindDoubleDecoded(bytes, *encoding.to_unicode);
      const auto whole = textlib::FindDoubleDecoded(convert::DecodedText(bytes, encoding.charset));
      ASSERT_EQ(runs.size(), whole.size()) << entry.path() << " " << encoding.name;
      for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].begin, whole[i].begin);
        EXPECT_EQ(runs[i].end, whole[i].end);
        EXPECT_EQ(runs[i].repaired, whole[i].repaired);
        EXPECT_EQ(runs[i].how.written, whole[i].how.written);
        EXPECT_EQ(runs[i].how.read, whole[i].how.read);
      }
      compared += runs.size();
    }
  }
  EXPECT_GT(compared, 100u);  // the damage UTF-8 read as 8-bit makes, found
}

// A run that lost a byte on the way (a decoder wrote U+FFFD for Windows-1251's
// hole at 0x98, the second byte of "И") cannot come back exactly: what is
// left of it is repaired only where it still round-trips, never into other
// letters.
TEST(Mojibake, ALossyRunIsNeverRepairedIntoOtherText) {
  const std::u32string text = U"<p>РџСЂРёРІРµС‚ Р\uFFFDРІР°РЅ</p>";
  const std::u32string repaired = textlib::Repaired(text, textlib::FindDoubleDecoded(text));
  EXPECT_EQ(Utf8(repaired.substr(0, 9)), "<p>Привет");
  EXPECT_NE(repaired.find(U'\uFFFD'), std::u32string::npos);
}

// Markup and line breaks end a run: a tag between two damaged words is kept.
TEST(Mojibake, MarkupAndLineBreaksAreNeverPartOfARun) {
  const std::u32string text = U"РџСЂРёРІРµС‚<b>РјРёСЂ</b>\r\nРџСЂРёРІРµС‚";
  for (const auto& run : textlib::FindDoubleDecoded(text)) {
    const std::u32string_view inside(text.data() + run.begin, run.end - run.begin);
    EXPECT_EQ(inside.find_first_of(U"<>\r\n"), std::u32string_view::npos);
  }
}

}  // namespace
