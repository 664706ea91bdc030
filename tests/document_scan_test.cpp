// The working text's scan for declarations finds one wherever it falls, among
// decoys that begin like it.
#include <gtest/gtest.h>

#include <string>

#include "convert/page/document.h"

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

}  // namespace
