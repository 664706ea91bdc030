// Links to names moved to UTF-8: each renamed step of a reference, file or
// folder, takes the UTF-8 name raw only in a UTF-8 page and %XX-escaped in any
// other, so that it resolves to the same bytes read either way.
#include <gtest/gtest.h>

#include <string>

#include "convert/links/link_rewrite.h"

namespace {

// "Рис.htm" and the folder "Папка" in Windows-1251, and their UTF-8 names.
const std::string kPicture = "\xD0\xE8\xF1.htm";
const std::string kPictureUtf8 = "\xD0\xA0\xD0\xB8\xD1\x81.htm";
const std::string kFolder = "\xCF\xE0\xEF\xEA\xE0";
const std::string kFolderUtf8 = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";

TEST(Utf8Links, EachRenamedStepTakesTheFormThatResolves) {
  const convert::LinkRewriter links(
      {{"/site/" + kPicture, "/site/" + kPictureUtf8},
       {"/site/" + kFolder + "/" + kPicture, "/site/" + kFolder + "/" + kPictureUtf8}},
      {{"/site/" + kFolder, "/site/" + kFolderUtf8}}, true);
  struct Case {
    const char* why;
    const char* page;
    bool page_utf8;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      // "Р" is 0xD0 in Windows-1251 and starts its UTF-8 form too: no byte
      // of the old name stays raw in a page read as Windows-1251.
      {"raw, outside UTF-8", "/site/index.htm", false, "<a href=\"" + kPicture + "#x\">",
       "<a href=\"%D0%A0%D0%B8%D1%81.htm#x\">"},
      {"raw, in UTF-8", "/site/index.htm", true, "<a href=\"" + kPicture + "\">",
       "<a href=\"" + kPictureUtf8 + "\">"},
      {"escaped, its hex case kept", "/site/index.htm", true, "<a href=\"%d0%e8%f1.htm\">",
       "<a href=\"%d0%a0%d0%b8%d1%81.htm\">"},
      {"through the folder, and in it", "/site/index.htm", false,
       "<img src=\"" + kFolder + "/logo.gif\"><a href=\"./" + kFolder + "/" + kPicture + "?q\">",
       "<img src=\"%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0/logo.gif\"><a href=\"./"
       "%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0/%D0%A0%D0%B8%D1%81.htm?q\">"},
      {"out of the renamed folder and back", "/site/x/p.htm", false,
       "<a href=\"../" + kFolder + "/../" + kPicture + "\">",
       "<a href=\"../" + kFolder + "/../%D0%A0%D0%B8%D1%81.htm\">"},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    links.Rewrite(text, c.page, c.page_utf8);
    EXPECT_EQ(text, c.after) << c.why;
  }
  // A page inside the renamed folder: its relative links move with it.
  std::string inside = "<a href=\"logo.gif\"><a href=\"../" + kFolder + "/logo.gif\">";
  links.Rewrite(inside, "/site/" + kFolder + "/p.htm", false);
  EXPECT_EQ(inside, "<a href=\"logo.gif\"><a href=\"../%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0/logo.gif\">");
  // A base through the renamed folder follows it.
  std::string based = "<base href=\"" + kFolder + "/\"><a href=\"" + kPicture + "\">";
  links.Rewrite(based, "/site/index.htm", false);
  EXPECT_EQ(based,
            "<base href=\"%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0/\"><a href=\"%D0%A0%D0%B8%D1%81.htm\">");
}

}  // namespace
