// The working text's scan for declarations finds one wherever it falls, among
// decoys that begin like it.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/page/declarations.h"
#include "convert/page/document.h"
#include "convert/page/meta_search.h"
#include "convert/page_pieces.h"

namespace {

TEST(DocumentScan, FindsADeclarationAtEveryOffset) {
  for (std::size_t offset = 0; offset < 300; ++offset) {
    // Decoys: tags that begin like it, and a partial word before the real one.
    std::string filler(offset, 'x');
    for (std::size_t at = 0; at + 4 < filler.size(); at += 37) filler.replace(at, 4, "<M/>");
    const std::string text = "<p>charse\r\n" + filler + "<mEtA ChArSeT=koi8-r>\r\n";
    convert::Document doc;
    doc.Load(text);
    ASSERT_EQ(doc.DetectCharset(), convert::Charset::kKoi8r) << offset;
    doc.RewriteCharset(convert::Charset::kWindows1251);
    EXPECT_EQ(doc.Text(), "<p>charse\r\n" + filler + "<mEtA ChArSeT=WINDOWS-1251>\r\n") << offset;
  }
}

TEST(DocumentScan, AWordCutByALineBreakIsNoDeclaration) {
  for (std::size_t offset = 120; offset < 140; ++offset) {
    convert::Document doc;
    doc.Load(std::string(offset, 'y') + "<meta char\r\nset=koi8-r>\r\n");
    EXPECT_FALSE(doc.DetectCharset().has_value()) << offset;
  }
}

// The search for where a meta may open takes every "<" before an "m" or "M"
// and nothing else, wherever the blocks it reads begin and end.
TEST(DocumentScan, TheSearchForAMetaFindsEachLessThanBeforeAnM) {
  const auto first_after = [](std::string_view text, std::size_t from) {
    for (std::size_t at = from; at + 1 < text.size(); ++at) {
      if (text[at] == '<' && (text[at + 1] == 'm' || text[at + 1] == 'M')) return at;
    }
    return std::string_view::npos;
  };
  // Bytes that are one bit away from the ones sought, and high ones.
  constexpr std::string_view kBytes = "<<<mMmxl-\xCD\xED\x0D\x4C\x1C";
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 200; ++size) {
    std::string text(size, 'x');
    for (char& c : text) c = kBytes[random() % kBytes.size()];
    for (std::size_t from = 0; from <= size + 1; ++from) {
      ASSERT_EQ(convert::NextBeforeM(text, from), first_after(text, from)) << size << " " << from;
    }
  }
  // One candidate alone far into a block-sized page, and one on its last two bytes.
  for (std::size_t at = 0; at + 1 < 256; ++at) {
    std::string text(256, 'x');
    text.replace(at, 2, "<M");
    EXPECT_EQ(convert::NextBeforeM(text, 0), at);
    EXPECT_EQ(convert::NextBeforeM(text, at + 1), std::string_view::npos);
  }
  EXPECT_EQ(convert::NextBeforeM(std::string(300, 'x') + "<", 0), std::string_view::npos);
}

// The metas a piece's cut finds on its way are those a scan of the piece
// alone finds, however the page hides its decoys.
TEST(DocumentScan, APiecesCutFindsItsMetasAsAScanOfThePieceDoes) {
  const std::string page =
      "<meta charset=koi8-r>\r\n<!-- <meta charset=cp866> -->\r\n"
      "<script>var s = '<meta charset=utf-8>';</script>\r\n"
      "<a title='<meta charset=koi8-u>'>x</a><meta http-equiv=Content-Type "
      "content='text/html; charset=windows-1251' x='<meta charset=utf8>'>\r\n"
      "<META CHARSET=bogus><title><meta charset=koi8-r></title>\r\n<p>more</p>\r\n"
      "<meta charset=iso-8859-5>\r\n<p>tail</p>\r\n";
  const auto spans = [](const std::vector<convert::Declaration>& found) {
    std::vector<std::string> out;
    for (const convert::Declaration& d : found)
      out.push_back(std::to_string(d.begin) + "-" + std::to_string(d.end) +
                    (d.in_comment ? "c" : ""));
    return out;
  };
  for (std::size_t at_least = 1; at_least < page.size(); ++at_least) {
    convert::MetaFinder metas;
    std::size_t end = convert::PieceEnd(page, at_least, &metas);
    if (end == std::string::npos) end = page.size();
    const std::string_view piece = std::string_view(page).substr(0, end);
    EXPECT_EQ(spans(metas.Read(piece)), spans(convert::FindMetaDeclarations(piece))) << at_least;
    EXPECT_EQ(end, std::min(convert::PieceEnd(page, at_least), page.size())) << at_least;
  }
}

// A long page's encoding is settled by its start only where the first meta
// that names one is whole and outside comments there.
TEST(DocumentScan, AStartSettlesTheEncodingOnlyWhenItsFirstNamingMetaIsWhole) {
  struct Case {
    const char* head;
    std::optional<convert::Charset> settled;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF<meta charset=koi8-r>", convert::Charset::kUtf8},
      {"<!-- <meta charset=koi8-r> --><meta charset=cp1251>", convert::Charset::kWindows1251},
      {"<meta charset=bogus><meta charset=koi8-r>", convert::Charset::kKoi8r},
      {"<?xml version='1.0' encoding='koi8-r'?><p>", std::nullopt},  // a meta may follow
      {"<p>text</p><meta charset=koi8-r", std::nullopt},             // the tag goes on
      {"<p>no declaration yet</p>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(convert::SettledCharset(c.head), c.settled) << c.head;
}

}  // namespace
