// The vector runs against the portable ones: every encoding into every other,
// on text built to stop them at every place of a block (a character the
// target lacks, one of three bytes, broken UTF-8, a pair across a block's
// end), must give the same bytes, counts, failures and marks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/page/transcode.h"
#include "convert/page/vector_runs.h"
#include "platform/utf8.h"
#include "textlib/encodings.h"

namespace {

using convert::Charset;
using convert::PageKind;

struct Converted {
  std::string out;
  convert::Transcoded result;
  std::vector<std::size_t> marks;
};

Converted ConvertOneWay(const std::string& text, Charset from, Charset to, PageKind kind,
                        bool vector, std::vector<std::size_t> marks) {
  convert::SetVectorRuns(vector);
  Converted c;
  c.marks = std::move(marks);
  convert::TranscodeInto(text, from, to, kind, c.out, c.result, c.marks);
  convert::SetVectorRuns(true);
  return c;
}

// Characters that send the runs down each of their paths.
const std::vector<char32_t> kCharacters = {
    U'a', U' ', U'<', U'>',    U'"', U'=', U'\n', U'А',    U'я',    U'Ё', U'ё', U'Ђ', U'ѓ',
    U'Ґ', U'ґ', U'Ѣ', U'\xA0', U'«', U'»', U'§',  U'©',    U'°',    U'±', U'·', U'÷', U'é',
    U'ß', U'Ω', U'—', U'–',    U'“', U'”', U'„',  U'…',    U'№',    U'€', U'™', U'‰', U'Ж',
    U'щ', U'ъ', U'ы', U'ь',    U'э', U'ю', U'𝄞',  U'\x85', U'\xBF', U'ѿ', U'Ѐ'};

// Markup around the text, so that escapes land in every context.
const std::vector<std::string> kMarkup = {"<p>",      "</p>",      "<a href=\"", "\">",
                                          "<script>", "</script>", "<style>",    "</style>",
                                          "<!--",     "-->",       "<title>",    "</title>"};

// A text of about size characters, in from; UTF-8 ones now and then broken.
std::string RandomText(std::mt19937& random, Charset from, std::size_t size) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
  std::uniform_int_distribution<int> odds(0, 99);
  while (text.size() < size) {
    const int roll = odds(random);
    if (roll < 3) {
      text += kMarkup[random() % kMarkup.size()];
    } else if (roll < 5 && from == Charset::kUtf8) {
      static const std::vector<std::string> kBroken = {
          "\x80", "\xD0", "\xD1\xD1", "\xE2\x80", "\xC0\xAF", "\xF5\x80\x80\x80", "\xED\xA0\x80"};
      text += kBroken[random() % kBroken.size()];
    } else if (roll < 8 && from != Charset::kUtf8) {
      text += static_cast<char>(0x80 + random() % 0x80);
    } else if (from == Charset::kUtf8) {
      platform::AppendUtf8(text, kCharacters[pick(random)]);
    } else {
      const std::uint8_t byte = textlib::ByteOf(from, kCharacters[pick(random)]);
      text += byte != 0 ? static_cast<char>(byte) : 'x';
    }
  }
  return text;
}

class VectorRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!convert::vector_runs::Available()) GTEST_SKIP() << "no vector runs on this processor";
  }
};

TEST_F(VectorRunsTest, GiveThePortableBytesInEveryDirection) {
  std::mt19937 random(20261216);
  std::size_t compared = 0;
  for (const textlib::Encoding& from : textlib::Encodings()) {
    for (const textlib::Encoding& to : textlib::Encodings()) {
      // The vector runs are those of an 8-bit or UTF-8 source; the pairs of
      // Russian pages' encodings are tried hardest, the others into and out
      // of them and UTF-8.
      if (from.charset == to.charset || !textlib::IsTarget(to.charset) ||
          (from.to_unicode == nullptr && from.charset != Charset::kUtf8) ||
          (!from.russian && !to.russian)) {
        continue;
      }
      const int rounds = from.russian && to.russian ? 60 : 8;
      for (int round = 0; round < rounds; ++round) {
        // Lengths around each block size, and longer.
        const std::size_t size =
            round < 40 ? static_cast<std::size_t>(round) * 3 + 1 : 200 + random() % 3000;
        const std::string text = RandomText(random, from.charset, size);
        std::vector<std::size_t> marks;
        for (std::size_t at = 0; at < text.size(); at += 1 + random() % 97) {
          // A mark stands at a character's start.
          if (from.charset != Charset::kUtf8 || (text[at] & 0xC0) != 0x80) marks.push_back(at);
        }
        for (const PageKind kind : {PageKind::kHtml, PageKind::kPlain, PageKind::kScript}) {
          const Converted portable =
              ConvertOneWay(text, from.charset, to.charset, kind, false, marks);
          const Converted vector = ConvertOneWay(text, from.charset, to.charset, kind, true, marks);
          ASSERT_EQ(vector.out, portable.out)
              << from.name << " -> " << to.name << " round " << round;
          ASSERT_EQ(vector.result.failure, portable.result.failure);
          ASSERT_EQ(vector.result.references, portable.result.references);
          ASSERT_EQ(vector.result.unwritable, portable.result.unwritable);
          ASSERT_EQ(vector.marks, portable.marks);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000u);
}

// Each stop placed at every offset of a 64-byte block: a character the
// target lacks, one of three bytes, a lead whose pair crosses the block.
TEST_F(VectorRunsTest, StopAtEveryPlaceOfABlock) {
  struct Case {
    Charset from, to;
    std::string filler;  // one character, repeated
    std::string stop;
  };
  const std::vector<Case> cases = {
      {Charset::kUtf8, Charset::kWindows1251, "ж", "—"},
      {Charset::kUtf8, Charset::kKoi8r, "ж", "«"},        // KOI8-R lacks it: an escape
      {Charset::kUtf8, Charset::kWindows1251, "ж", "é"},  // lead C3: portable two-byte path
      {Charset::kUtf8, Charset::kWindows1251, "ж", "\xD0"},
      {Charset::kUtf8, Charset::kWindows1251, "a", "\xA0"},
      {Charset::kWindows1251, Charset::kUtf8, "\xE6", "\x97"},  // the dash: three bytes
      {Charset::kWindows1251, Charset::kKoi8r, "\xE6", "\xAB"},
      {Charset::kKoi8r, Charset::kWindows1251, "\xD6", "\x80"},
  };
  for (const Case& c : cases) {
    for (std::size_t head = 0; head < 140; ++head) {
      std::string text;
      for (std::size_t k = 0; k < head; ++k) text += (k % 3 == 0) ? std::string("a") : c.filler;
      text += c.stop;
      for (int k = 0; k < 70; ++k) text += c.filler;
      const Converted portable = ConvertOneWay(text, c.from, c.to, PageKind::kHtml, false, {});
      const Converted vector = ConvertOneWay(text, c.from, c.to, PageKind::kHtml, true, {});
      ASSERT_EQ(vector.out, portable.out) << "stop " << c.stop << " after " << head;
      ASSERT_EQ(vector.result.failure, portable.result.failure);
      ASSERT_EQ(vector.result.references, portable.result.references);
    }
  }
}

// The places where a conversion into an 8-bit encoding asks for an escape,
// found a block at a time (and a byte at a time for 8-bit text): each a
// character the target lacks, and no other.
TEST_F(VectorRunsTest, FindTheCharactersATargetLacks) {
  const std::pair<Charset, Charset> pairs[] = {{Charset::kWindows1251, Charset::kKoi8r},
                                               {Charset::kKoi8r, Charset::kWindows1251},
                                               {Charset::kWindows1251, Charset::kIbm866},
                                               {Charset::kUtf8, Charset::kWindows1251},
                                               {Charset::kUtf8, Charset::kKoi8r}};
  std::mt19937 random(870);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
  std::string bytes;
  std::string utf8;
  for (int k = 0; k < 3000; ++k) {
    bytes += static_cast<char>(byte(random));
    platform::AppendUtf8(utf8, kCharacters[pick(random)]);
  }
  for (const auto& [from, to] : pairs) {
    const std::string& text = from == Charset::kUtf8 ? utf8 : bytes;
    std::vector<std::size_t> places;
    ASSERT_TRUE(convert::LackingPlaces(text, from, to, places));
    if (from != Charset::kUtf8) {
      std::vector<std::size_t> portable_places;
      convert::SetVectorRuns(false);
      ASSERT_TRUE(convert::LackingPlaces(text, from, to, portable_places));
      convert::SetVectorRuns(true);
      EXPECT_EQ(places, portable_places);
    }
    EXPECT_FALSE(places.empty());
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t length =
          from == Charset::kUtf8 ? platform::NextCodePoint(text, at).length : 1;
      const bool lacking = next < places.size() && places[next] == at;
      next += lacking;
      const convert::Transcoded one =
          convert::Transcode(text.substr(at, length), from, to, PageKind::kPlain);
      // With no escape in plain text, a character the target lacks fails.
      EXPECT_EQ(one.failure == convert::TranscodeFailure::kNoEscape, lacking)
          << static_cast<int>(from) << " at " << at;
      at += length;
    }
    EXPECT_EQ(next, places.size());
  }
  std::vector<std::size_t> places = {1};
  EXPECT_FALSE(convert::LackingPlaces(bytes, Charset::kWindows1251, Charset::kUtf8, places));
  EXPECT_TRUE(places.empty());
}

}  // namespace
