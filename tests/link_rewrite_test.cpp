// References to renamed files follow the new names; everything else in a
// page keeps its bytes.
#include "convert/links/link_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/batch.h"
#include "tests/support/byte_diff.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::LinkRewriter;
using convert::Renames;

// The map is built on the first call and lives to the program's end, so all the tests here read
// the same one. Keys match byte for byte, letter case included: a reference is first resolved to a
// path such as /site/Sub/Doc.HTM, and only that exact key counts as renamed.
const Renames& SiteRenames() {
  static const Renames renames = {
      {"/site/Page2.HTM", "/site/page2.htm"},
      {"/site/Sub/Doc.HTM", "/site/Sub/doc.htm"},
      {"/site/Pics/Fon.GIF", "/site/Pics/fon.gif"},
      {"/site/Style.CSS", "/site/style.css"},
      {"/site/Мой Файл.HTM", "/site/мой файл.htm"},
      {"/site/Tom&Jerry.HTM", "/site/tom&jerry.htm"},
      {"/site/Win\xC0.HTM", "/site/win\xE0.htm"},  // a Windows-1251 name: "WinА"
      {"/site/\u212A.HTM", "/site/k.htm"},         // the Kelvin sign lower-cases to one byte
      {"rel/Page2.HTM", "rel/page2.htm"},
      {"/elsewhere/Moved.HTM", "/other/moved.htm"},  // not a rename within its folder
  };
  return renames;
}

// One page before and after its rewrite. Relative references resolve from the folder of page, and
// count is how many references must change, which is the value Rewrite returns.
struct Case {
  const char* name;
  const char* page;
  std::string before;
  std::string after;
  std::size_t count;
};

TEST(LinkRewriter, RewritesTheFileNameOfReferencesToRenamedFiles) {
  const Case cases[] = {
      {"quoted, unquoted, any letter case of the attribute", "/site/index.htm",
       R"(<a href="Page2.HTM">x</a><A HREF='Page2.HTM'><frame SRC=Page2.HTM><form Action = "Page2.HTM">)",
       R"(<a href="page2.htm">x</a><A HREF='page2.htm'><frame SRC=page2.htm><form Action = "page2.htm">)",
       4},
      {"fragment, query and blanks kept", "/site/index.htm",
       R"(<a href="Page2.HTM#Top"><a href="Page2.HTM?a=B&amp;c=D#E"><a href=" Page2.HTM ">)",
       R"(<a href="page2.htm#Top"><a href="page2.htm?a=B&amp;c=D#E"><a href=" page2.htm ">)", 3},
      {"../, ./ and backslashes from a subfolder", "/site/Sub/x.htm",
       R"(<a href="../Page2.HTM"><a href="./Doc.HTM"><a href="../Sub/./Doc.HTM"><a href="..\Page2.HTM">)",
       R"(<a href="../page2.htm"><a href="./doc.htm"><a href="../Sub/./doc.htm"><a href="..\page2.htm">)",
       4},
      {"subfolder, its name escaped", "/site/index.htm",
       R"(<a href="Sub/Doc.HTM"><a href="Su%62/Doc.HTM"><a href="Sub//Doc.HTM">)",
       R"(<a href="Sub/doc.htm"><a href="Su%62/doc.htm"><a href="Sub//doc.htm">)", 3},
      {"a relative page path", "rel/./Sub/x.htm", R"(<a href="../Page2.HTM">)",
       R"(<a href="../page2.htm">)", 1},
      {"the page's own name", "/site/page2.htm", R"(<a href="Page2.HTM#top">)",
       R"(<a href="page2.htm#top">)", 1},
      {"percent-escapes keep their form and hex case", "/site/index.htm",
       // "Мой Файл.HTM" escaped in upper and in lower case hex, raw, and mixed
       "<a href=\"%D0%9C%D0%BE%D0%B9%20%D0%A4%D0%B0%D0%B9%D0%BB.HTM\">"
       "<a href=\"%d0%9c%d0%be%d0%b9%20%d0%a4%d0%b0%d0%b9%d0%bb.HTM\">"
       "<a href=\"Мой Файл.HTM\"><a href=\"Мой%20Файл.HTM\">",
       "<a href=\"%D0%BC%D0%BE%D0%B9%20%D1%84%D0%B0%D0%B9%D0%BB.htm\">"
       "<a href=\"%d0%bc%d0%be%d0%b9%20%d1%84%d0%b0%d0%b9%d0%bb.htm\">"
       "<a href=\"мой файл.htm\"><a href=\"мой%20файл.htm\">",
       4},
      {"a Windows-1251 name, raw and escaped", "/site/index.htm",
       "<a href=\"Win\xC0.HTM\"><a href=\"Win%C0.HTM\">",
       "<a href=\"win\xE0.htm\"><a href=\"win%E0.htm\">", 2},
      {"a new name of another length", "/site/index.htm",
       "<a href=\"%E2%84%AA.HTM\"><a href=\"\u212A.HTM\">", "<a href=\"k.htm\"><a href=\"k.htm\">",
       2},
      {"character references in the name", "/site/index.htm",
       R"(<a href="Tom&amp;Jerry.HTM"><a href="Tom&#38;Jerry.HTM"><a href="Page2&#46;HTM">)",
       R"(<a href="tom&amp;jerry.htm"><a href="tom&#38;jerry.htm"><a href="page2&#46;htm">)", 3},
      {"CSS in <style>, style attributes and background", "/site/index.htm",
       "<style>body{background:url(Pics/Fon.GIF)} p{background:URL( 'Pics/Fon.GIF' )}\n"
       "@import \"Style.CSS\";</style><td style=\"background:url(Pics/Fon.GIF)\">"
       "<body background=\"Pics/Fon.GIF\">",
       "<style>body{background:url(Pics/fon.gif)} p{background:URL( 'Pics/fon.gif' )}\n"
       "@import \"style.css\";</style><td style=\"background:url(Pics/fon.gif)\">"
       "<body background=\"Pics/fon.gif\">",
       5},
      {"a style sheet", "/site/Pics/Look.Css",
       R"(body{background:url("Fon.GIF")} h1{background:url(../Pics/Fon.GIF)} <a href="Fon.GIF">)",
       R"(body{background:url("fon.gif")} h1{background:url(../Pics/fon.gif)} <a href="Fon.GIF">)",
       2},
      {"under a relative base, the first one a browser takes", "/site/index.htm",
       R"(<base href="Sub/"><base href="Pics/"><a href="Doc.HTM"><a href="../Page2.HTM">)",
       R"(<base href="Sub/"><base href="Pics/"><a href="doc.htm"><a href="../page2.htm">)", 2},
      {"a base that reads two ways leaves the page alone", "/site/Sub/x.htm",
       R"(<a href="Page2.HTM"><base href="..%2F../Other.HTM?q#f"><img src=Pics/Fon.GIF>)",
       R"(<a href="Page2.HTM"><base href="..%2F../Other.HTM?q#f"><img src=Pics/Fon.GIF>)", 0},
      {"a base naming a file", "/site/Sub/x.htm",
       R"(<a href="Page2.HTM"><base href="../Other.HTM?q#f"><img src=Pics/Fon.GIF>)",
       R"(<a href="page2.htm"><base href="../Other.HTM?q#f"><img src=Pics/fon.gif>)", 2},
      {"conditional comments", "/site/index.htm",
       R"(<!--[if IE]><link rel=stylesheet href="Style.CSS"><![endif]-->)",
       R"(<!--[if IE]><link rel=stylesheet href="style.css"><![endif]-->)", 1},
  };
  // One rewriter serves the whole table, so nothing learned from one page may carry into the next:
  // the conditional comment case follows three pages with a base and must still resolve Style.CSS
  // from /site/.
  LinkRewriter rewriter(SiteRenames());
  for (const Case& c : cases) {
    // Rewrite edits the string it is given, so it gets a copy and the table stays const.
    std::string text = c.before;
    EXPECT_EQ(rewriter.Rewrite(text, c.page), c.count) << c.name;
    EXPECT_EQ(text, c.after) << c.name;
  }
}

TEST(LinkRewriter, LeavesAloneWhatDoesNotSurelyNameARenamedFile) {
  // No expected text or count is stored, since the input is also the result and the count is zero.
  struct Untouched {
    const char* name;
    const char* page;
    std::string text;
  };
  // A reference here either resolves to no key or cannot be resolved with certainty. From
  // /site/index.htm, Sub/Page2.HTM gives /site/Sub/Page2.HTM and ../Page2.HTM gives /Page2.HTM,
  // neither of them a key. The link /site/Page2.HTM is spelled like a key, but in a page it starts
  // at the server's root, which need not be the root of the file system.
  const Untouched cases[] = {
      {"a scheme", "/site/index.htm",
       R"(<a href="http://host/Page2.HTM"><a href="HTTP://host/Page2.HTM"><a href="mailto:Page2.HTM">)"
       R"~(<a href="javascript:go('Page2.HTM')"><a href="C:Page2.HTM"><a href="file:///site/Page2.HTM">)~"},
      {"host and server root", "/site/index.htm",
       R"(<a href="//host/Page2.HTM"><a href="/Page2.HTM"><a href="/site/Page2.HTM"><a href="\Page2.HTM">)"},
      {"files outside the renames", "/site/index.htm",
       R"(<a href="Other.HTM"><a href="page2.htm"><a href="sub/Doc.HTM"><a href="Sub/Page2.HTM">)"
       R"(<a href="../Page2.HTM"><a href="/elsewhere/Moved.HTM"><a href="Page2.HTM.bak">)"},
      {"not a file", "/site/index.htm",
       R"(<a href="Page2.HTM/"><a href="#Page2.HTM"><a href="?Page2.HTM"><a href="Sub/..">)"
       R"(<a href="Page2%2FHTM"><a href="Page2&#47;HTM"><a href="">)"},
      {"unsure readings", "/site/index.htm",
       "<a href=\"Tom&nbsp;Jerry.HTM\"><a href=\"Page2.&#1053;TM\"><a href=\"Page\n2.HTM\">"
       "<style>a{background:url(Pics\\2f Fon.GIF)} b{background:url('Pics/Fon\\.GIF')}</style>"},
      {"not a reference", "/site/index.htm",
       "Page2.HTM <a title=\"Page2.HTM\" alt=Page2.HTM data-href=\"Page2.HTM\">href=\"Page2.HTM\" "
       "<style>a{b:myurl(Pics/Fon.GIF)}</style>"},
      {"script", "/site/index.htm",
       R"(<script>var u = "Page2.HTM"; document.write('<a href="Page2.HTM">');</SCRIPT >)"},
      {"a base elsewhere, even after the reference", "/site/index.htm",
       R"(<a href="Page2.HTM"><BASE HREF="http://mirror/"><a href="Page2.HTM">)"},
      {"a base from the server's root", "/site/index.htm",
       R"(<base href="/site/"><a href="Page2.HTM">)"},
      {"unterminated markup", "/site/index.htm", R"(<a href="Page2.HTM)"},
  };
  LinkRewriter rewriter(SiteRenames());
  for (const Untouched& c : cases) {
    std::string text = c.text;
    // Both checks matter: the count alone would miss a changed byte, and the text alone would miss
    // a reference that was counted though its bytes stayed the same.
    EXPECT_EQ(rewriter.Rewrite(text, c.page), 0u) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

// Golden pages under a <base href>: NAME.in as /site/index.htm, NAME.out as it
// must be written; a base elsewhere leaves the page alone and says so.
TEST(LinkRewriter, GoldenPagesUnderABase) {
  const LinkRewriter rewriter(SiteRenames());
  // The name picks the pair of golden files, and the flag is what RewriteInto must report for that
  // page.
  for (const auto& [name, elsewhere] :
       {std::pair{"relative_base", false}, {"absolute_base", true}}) {
    const std::string dir = TEST_DATA_DIR "/links/";
    const std::string page = testing_support::ReadFile(dir + name + ".in");
    // Starting from the page's own bytes lets a page left alone compare equal to its golden text
    // even if the call writes nothing to out.
    std::string out = page;
    // Starts as the opposite of the expected answer, so a call that never sets the flag fails for
    // either page.
    bool base_elsewhere = !elsewhere;
    rewriter.RewriteInto(page, "/site/index.htm", out, &base_elsewhere);
    EXPECT_PRED_FORMAT2(testing_support::SameBytes, testing_support::ReadFile(dir + name + ".out"),
                        out)
        << name;
    EXPECT_EQ(base_elsewhere, elsewhere) << name;
  }
}

// A page whose base is no file path says so, so that the run can tell.
TEST(LinkRewriter, TellsWhenABaseLeavesThePageAlone) {
  const LinkRewriter rewriter(SiteRenames());
  // The second page has a base but no link, so the report must come from the base itself and not
  // from a reference that was passed over. The last page has no base and must report false.
  const std::pair<std::string, bool> pages[] = {
      {R"(<base href="http://mirror/"><a href="Page2.HTM">)", true},
      {R"(<base href="//mirror/">)", true},
      {R"(<base href="Sub/"><a href="Doc.HTM">)", false},
      {R"(<a href="Page2.HTM">)", false},
  };
  for (const auto& [page, elsewhere] : pages) {
    // Only the flag is checked in this test; the text that lands in out is covered by the golden
    // pages.
    std::string out;
    // Seeded with the wrong answer here too, so that an unset flag cannot pass.
    bool base_elsewhere = !elsewhere;
    rewriter.RewriteInto(page, "/site/index.htm", out, &base_elsewhere);
    EXPECT_EQ(base_elsewhere, elsewhere) << page;
  }
}

TEST(RenamesOfRun, TakesFilesWhoseSavedPathDiffers) {
  // Index.HTM is listed twice and must yield one entry; index2.htm is its own lower-cased path and
  // yields none. Five files thus give three renames. Dir keeps its capital, because only the last
  // part of a path is lower-cased.
  const std::vector<std::string> files = {"/s/Dir/Index.HTM", "/s/index2.htm", "/s/Dir/Index.HTM",
                                          "/s/Gone.HTM", "/s/Страница.htm"};
  EXPECT_EQ(convert::RenamesOfRun(files, convert::LowerCasedPath),
            (Renames{{"/s/Dir/Index.HTM", "/s/Dir/index.htm"},
                     {"/s/Gone.HTM", "/s/gone.htm"},
                     {"/s/Страница.htm", "/s/страница.htm"}}));
  // The filter gets the old path first and the new one second, and a false answer keeps that pair
  // out of the map.
  const auto not_gone = [](const std::string& from, const std::string&) {
    return from != "/s/Gone.HTM";
  };
  // With the same list and naming rule, the three renames become two: refusing one file must not
  // disturb the others.
  EXPECT_EQ(
      convert::RenamesOfRun(files, convert::LowerCasedPath, not_gone),
      (Renames{{"/s/Dir/Index.HTM", "/s/Dir/index.htm"}, {"/s/Страница.htm", "/s/страница.htm"}}));
}

}  // namespace
