// The charset a web server sends a page in, read from the site's .htaccess
// files and a PHP page's own code, as Apache and PHP decide it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "convert/server/htaccess.h"
#include "convert/server/php_declarations.h"
#include "convert/server/site_server.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::ServedDeclaration;
using convert::ServerLine;
using testing_support::TempDir;
using testing_support::WriteFile;

// One small site and the answer expected for its page. The files are written as given, so the line
// numbers in served count the line ends in these strings.
struct ServedCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* htaccess;  // of the site's root
  const char* sub;       // of site/sub/, where the page stands ("" for none)
  const char* page;      // the page's name in site/sub/
  // Goes both into the file and directly to ServedFor. It is empty where the page's own code plays
  // no part.
  const char* page_text;
  // The @ stands for the temporary folder, whose path is known only when the test runs.
  const char* served;  // ServedText relative to the site, "" when no charset is sent
};

const ServedCase kServed[] = {
    {"default_charset", "AddDefaultCharset windows-1251\n", "", "a.htm", "",
     "windows-1251 by @site/.htaccess line 1"},
    {"default_charset_on", "# old\nAddDefaultCharset On\n", "", "a.htm", "",
     "iso-8859-1 by @site/.htaccess line 2"},
    {"default_charset_off_in_sub", "AddDefaultCharset koi8-r\n", "AddDefaultCharset Off\n", "a.htm",
     "", ""},
    {"sub_overrides_parent", "AddDefaultCharset koi8-r\n", "AddDefaultCharset windows-1251\n",
     "a.htm", "", "windows-1251 by @site/sub/.htaccess line 1"},
    {"default_charset_not_for_css", "AddDefaultCharset koi8-r\n", "", "a.css", "", ""},
    {"add_charset_beats_default", "AddDefaultCharset koi8-r\nAddCharset windows-1251 .html\n", "",
     "a.html", "", "windows-1251 by @site/.htaccess line 2"},
    {"add_charset_other_extension", "AddDefaultCharset koi8-r\nAddCharset windows-1251 .html\n", "",
     "a.htm", "", "koi8-r by @site/.htaccess line 1"},
    {"add_charset_any_extension", "AddCharset koi8-r .ru\n", "", "a.ru.html", "",
     "koi8-r by @site/.htaccess line 1"},
    {"add_type_quoted", "AddType \"text/html; charset=koi8-r\" .htm .html\n", "", "a.HTM", "",
     "koi8-r by @site/.htaccess line 1"},
    {"add_type_unquoted", "AddType text/html;charset=windows-1251 htm\n", "", "a.htm", "",
     "windows-1251 by @site/.htaccess line 1"},
    {"add_type_without_charset_clears", "AddType \"text/html; charset=koi8-r\" .htm\n",
     "AddType text/html .htm\n", "a.htm", "", ""},
    {"force_type", "AddCharset koi8-r .htm\n", "ForceType 'text/html; charset=windows-1251'\n",
     "a.htm", "", "windows-1251 by @site/sub/.htaccess line 1"},
    {"header_beats_all",
     "AddDefaultCharset koi8-r\nHeader set Content-Type \"text/html; "
     "charset=utf-8\"\n",
     "", "a.htm", "", "utf-8 by @site/.htaccess line 2"},
    {"header_always", "Header always set content-type \"text/html;charset=KOI8-R\"\n", "", "a.htm",
     "", "koi8-r by @site/.htaccess line 1"},
    {"files_section",
     "AddDefaultCharset koi8-r\n<Files \"a.htm\">\n  AddDefaultCharset "
     "windows-1251\n</Files>\n",
     "", "a.htm", "", "windows-1251 by @site/.htaccess line 3"},
    {"files_section_other_name",
     "AddDefaultCharset koi8-r\n<Files b.htm>\nAddDefaultCharset "
     "windows-1251\n</Files>\n",
     "", "a.htm", "", "koi8-r by @site/.htaccess line 1"},
    {"files_section_after_sub", "<Files *.htm>\nAddDefaultCharset koi8-r\n</Files>\n",
     "AddDefaultCharset windows-1251\n", "a.htm", "", "koi8-r by @site/.htaccess line 2"},
    {"files_match", "<FilesMatch \"\\.(htm|html)$\">\nAddDefaultCharset koi8-r\n</FilesMatch>\n",
     "", "a.html", "", "koi8-r by @site/.htaccess line 2"},
    {"if_module_read_through", "<IfModule mod_mime.c>\n AddCharset koi8-r .htm\n</IfModule>\n", "",
     "a.htm", "", "koi8-r by @site/.htaccess line 2"},
    {"continued_line", "AddCharset \\\n  koi8-r .htm\nAddDefaultCharset utf-8\n", "", "a.htm", "",
     "koi8-r by @site/.htaccess line 1"},
    {"comment_only", "# AddDefaultCharset koi8-r\n", "", "a.htm", "", ""},
    {"php_value", "php_value default_charset windows-1251\n", "", "a.php", "",
     "windows-1251 by @site/.htaccess line 1"},
    {"php_value_not_for_html", "php_value default_charset windows-1251\n", "", "a.htm", "", ""},
    {"php_header_in_page", "php_value default_charset windows-1251\n", "", "a.php",
     "<?php\n// header('Content-Type: text/html; charset=utf-8');\nheader(\"Content-Type: "
     "text/html; charset=koi8-r\"); ?>",
     "koi8-r by @site/sub/a.php line 3"},
    {"php_ini_set_in_page", "", "", "a.php",
     "<html><?php ini_set('default_charset', 'windows-1251'); ?>",
     "windows-1251 by @site/sub/a.php line 1"},
    {"php_outside_code", "", "", "a.php", "header('Content-Type: text/html; charset=koi8-r')", ""},
    {"old_module", "CharsetSourceEnc windows-1251\nCharsetDefault koi8-r\n", "", "a.htm", "",
     "windows-1251 by @site/.htaccess line 1"},
    {"old_module_default_alone", "CharsetDefault koi8-r\n", "", "a.htm", "",
     "koi8-r by @site/.htaccess line 1"},
};

// Carries a case and no state of its own. The cases run under the prefix Site/, apart from the
// plain tests further down that share the suite name.
class ServedCharset : public testing::TestWithParam<ServedCase> {};

TEST_P(ServedCharset, NamesTheDecidingLine) {
  const ServedCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir / "site/sub");
  WriteFile(dir / "site/.htaccess", c.htaccess);
  // An empty sub means no file at all in site/sub, whereas the root's .htaccess is written even
  // when it is empty.
  if (*c.sub != '\0') WriteFile(dir / "site/sub/.htaccess", c.sub);
  const std::string page = dir / (std::string("site/sub/") + c.page);
  WriteFile(page, c.page_text);
  const convert::SiteServer server;
  const std::optional<ServedDeclaration> served = server.ServedFor(page, c.page_text);
  if (*c.served == '\0') {
    // The message is built only when the check fails, that is when served holds a value, so the
    // optional is not read while empty.
    EXPECT_FALSE(served) << convert::ServedText(*served);
    return;
  }
  ASSERT_TRUE(served);
  std::string expected = c.served;
  // The path of dir ends in a slash, so "@site/.htaccess" turns into the full path. Every
  // non-empty served needs an @, as replace throws when find gives npos.
  expected.replace(expected.find('@'), 1, dir.path());
  EXPECT_EQ(convert::ServedText(*served), expected);
  // No line that decides in kServed hangs on a condition of the request.
  EXPECT_FALSE(served->line.uncertain);
}

INSTANTIATE_TEST_SUITE_P(Site, ServedCharset, testing::ValuesIn(kServed),
                         [](const auto& info) { return std::string(info.param.name); });

// The declaring file is named in the style of the page's path, so that a message matches what the
// user typed. A relative path stays relative and keeps its detour over "sub/..". When the file
// lies above anything a bare "a.htm" can name, the full path is given instead.
TEST(ServedCharset, NamedAsThePagePathNamesIt) {
  TempDir dir;
  std::filesystem::create_directories(dir / "site/sub");
  WriteFile(dir / "site/.htaccess", "\n\nAddDefaultCharset windows-1251\n");
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process. It is put back before the first ASSERT, since
  // a failing one would leave the test and let later tests run in the wrong folder.
  std::filesystem::current_path(dir.path());
  const convert::SiteServer server;
  const std::optional<ServedDeclaration> near = server.ServedFor("site/sub/a.htm", "");
  // dir holds no folder sub of its own, so this path works only when the dots are resolved in the
  // text and not by the file system.
  const std::optional<ServedDeclaration> far = server.ServedFor("sub/../site/a.htm", "");
  std::filesystem::current_path(dir / "site/sub");
  const std::optional<ServedDeclaration> above = server.ServedFor("a.htm", "");
  std::filesystem::current_path(before);
  ASSERT_TRUE(near && far && above);
  EXPECT_EQ(convert::ServedText(*near), "windows-1251 by site/.htaccess line 3");
  EXPECT_EQ(far->file, "sub/../site/.htaccess");
  EXPECT_EQ(above->file, dir / "site/.htaccess");
  EXPECT_EQ(above->names, convert::Charset::kWindows1251);
}

// The deciding line comes after more than 5 MiB of lines that declare no charset, so a reader that
// stops at a smaller size would find nothing.
TEST(ServedCharset, AGeneratedHtaccessOfMegabytesIsReadWhole) {
  TempDir dir;
  std::string htaccess;
  for (int i = 0; htaccess.size() < (std::size_t{5} << 20); ++i) {
    htaccess += "Redirect 301 /old/page" + std::to_string(i) + ".htm /new/page" +
                std::to_string(i) + ".htm\n";
  }
  // Counted before the last line is added: with n line ends so far, the next line is number n + 1.
  const std::string deciding =
      std::to_string(std::count(htaccess.begin(), htaccess.end(), '\n') + 1);
  htaccess += "AddDefaultCharset windows-1251\n";
  WriteFile(dir / ".htaccess", htaccess);
  const convert::SiteServer server;
  const std::optional<ServedDeclaration> served = server.ServedFor(dir / "a.htm", "");
  ASSERT_TRUE(served) << "a page under it is served as the old encoding";
  EXPECT_EQ(convert::ServedText(*served),
            "windows-1251 by " + dir / ".htaccess" + " line " + deciding);
}

// Whether an If section or a Header line with env= applies depends on the single request, which
// the files cannot tell. Such lines are still returned, in file order, but marked uncertain. The
// plain line after them shows that the mark does not carry over.
TEST(ServedCharset, RequestDecidedLinesAreUncertain) {
  const convert::Htaccess read = convert::ReadHtaccess(
      "<If \"%{HTTP_HOST} == 'a'\">\nAddDefaultCharset koi8-r\n</If>\n"
      "Header set Content-Type \"text/html; charset=koi8-r\" env=OLD\n"
      "AddDefaultCharset utf-8\n");
  ASSERT_EQ(read.lines.size(), 3u);
  EXPECT_TRUE(read.lines[0].uncertain);
  EXPECT_TRUE(read.lines[1].uncertain);
  EXPECT_FALSE(read.lines[2].uncertain);
}

// begin and end are byte offsets into the text as given, with end just past the label, so the
// label alone can be cut out or replaced. Quotes, indentation and the carriage returns of Windows
// line ends must not shift them.
TEST(ServedCharset, LabelBoundsAreTheLabelsBytes) {
  const std::string text =
      "AddType \"text/html; charset=koi8-r\" .htm\r\n  AddDefaultCharset 'cp1251'\r\n"
      "Header set Content-Type \"text/html; charset = windows-1251\"\r\n";
  const convert::Htaccess read = convert::ReadHtaccess(text);
  ASSERT_EQ(read.lines.size(), 3u);
  for (const ServerLine& line : read.lines) {
    EXPECT_EQ(text.substr(line.begin, line.end - line.begin), line.label);
  }
  EXPECT_EQ(read.lines[0].label, "koi8-r");
  EXPECT_EQ(read.lines[1].label, "cp1251");
  // Lines count from 1, and a carriage return with its line feed ends one line, not two.
  EXPECT_EQ(read.lines[1].line, 2u);
  // The blanks around the equals sign belong neither to the label nor to its bounds.
  EXPECT_EQ(read.lines[2].label, "windows-1251");

  const std::string page =
      "<?php\n$t = 'x';\nheader('Content-type:text/html;charset=koi8-r');\n"
      "ini_set(\"default_charset\", $cs); ?>\n<p>header('Content-Type: text/html; charset=x')";
  const std::vector<ServerLine> calls = convert::FindPhpDeclarations(page);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(page.substr(calls[0].begin, calls[0].end - calls[0].begin), "koi8-r");
  EXPECT_EQ(calls[0].line, 3u);
  EXPECT_FALSE(calls[0].uncertain);
  EXPECT_TRUE(calls[1].uncertain);  // a variable: only the running page knows
}

// The false in the section marks a wildcard pattern, which has to cover the whole name: "*.htm"
// does not match "a.html". A star may stand for nothing, as the empty name shows, and "a*b*c"
// fails on "aXbY" because no c is left for its end.
TEST(ServedCharset, WildcardsOfFilesSections) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.htm", "a.htm", true},
      {"*.htm", "a.html", false},
      {"?.htm", "ab.htm", false},
      {"[a-c]*.htm", "b1.htm", true},
      {"[!a]*", "a.htm", false},
      {"index.*", "index.php", true},
      {"*", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert::SectionMatches({c.pattern, false, 1}, c.name), c.matches)
        << c.pattern << " " << c.name;
  }
  // With true the pattern is a regular expression that may match anywhere in the name, here the
  // ".shtml" at its end.
  EXPECT_TRUE(convert::SectionMatches({"\\.s?html?$", true, 1}, "a.shtml"));
  // An open group is not a valid expression. It must match nothing instead of throwing.
  EXPECT_FALSE(convert::SectionMatches({"(", true, 1}, "a.htm"));
}

}  // namespace
