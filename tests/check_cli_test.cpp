// tarvolin-recode --check, --detect and --lowercase-names on whole folders:
// each page's state named, pages repaired to read as their original text,
// links that follow renamed files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check_run.h"
#include "cli/command_line.h"
#include "cli/recode_run.h"
#include "convert/page/document.h"
#include "convert/server/site_server.h"
#include "tests/support/iconv_text.h"
#include "tests/support/mixed_case_site.h"
#include "tests/support/page_reading.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::Charset;
using testing_support::Encoded;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the command line in-process over temporary folders and compares the exact reports, exit
// statuses and file bytes. RunCli parses the arguments, picks the check or the recode run from the
// parsed action, and returns what the run wrote to two string streams. MixedSite writes the pages
// of kMixed to disk, so one table supplies both the input and the expected report lines. The
// remaining tests parse arguments alone or fill a folder of their own.
struct Captured {
  int status;
  std::string out;
  std::string err;
};

Captured RunCli(const std::vector<std::string>& args, int jobs = 2,
                const std::atomic<bool>* interrupted = nullptr) {
  const cli::CommandLine command = cli::ParseCommandLine(args);
  EXPECT_TRUE(command.action == cli::CommandLine::kRun ||
              command.action == cli::CommandLine::kCheck)
      << command.error;
  std::ostringstream out;
  std::ostringstream err;
  const cli::RunContext context{out, err, false, jobs, interrupted, {}};
  const int status = command.action == cli::CommandLine::kCheck
                         ? cli::RunCheck(command.options, context)
                         : cli::RunRecode(command.options, context);
  return {status, out.str(), err.str()};
}

// Holds 47 Russian letters, well past the sixteen at which the detector's own tests let content
// contradict a declaration.
const std::string kBody =
    "<body><p>\"Привет\", - сказал он. Это обычный русский текст для проверки.</p></body>";

// written_in is the true encoding of the bytes, head is what the page claims. A label nobody
// knows, such as x-foo, claims nothing, so that row is "undeclared" and not "mismatch".
struct MixedPage {
  const char* name;
  Charset written_in;
  const char* head;
  const char* check_line;  // after the verdict word and the path
  const char* verdict;
};

// The pages of an old site in every state.
const MixedPage kMixed[] = {
    {"a_mis.htm", Charset::kKoi8r, "<meta charset=windows-1251>",
     ": declares windows-1251, reads as koi8-r", "mismatch"},
    {"b_mis_utf.htm", Charset::kWindows1251, "<meta charset=utf-8>",
     ": declares utf-8, reads as windows-1251", "mismatch"},
    {"c_undeclared.htm", Charset::kKoi8r, "<title>t</title>", ": reads as koi8-r", "undeclared"},
    {"d_unknown_label.htm", Charset::kWindows1251, "<meta charset=x-foo>",
     ": reads as windows-1251", "undeclared"},
    {"e_ok.htm", Charset::kWindows1251, "<meta charset=cp1251>", "", "ok"},
};

// Gives the page as UTF-8 text; Encoded then turns it into the bytes of the row's encoding.
std::string MixedText(const MixedPage& page) {
  return "<html><head>" + std::string(page.head) + "</head>\r\n" + kBody + "\r\n</html>\r\n";
}

// What a reader sees from the end of the head on: the declarations differ.
std::u32string BodyRead(const std::string& bytes, Charset charset) {
  const auto text = testing_support::ReadPage(bytes, charset, convert::PageKind::kHtml);
  if (!text) return U"(not valid in its encoding)";
  // The page must contain </head>: without it find returns npos and substr throws.
  return text->substr(text->find(U"</head>"));
}

class MixedSite : public ::testing::Test {
 protected:
  // gtest constructs the fixture anew for each test, so pages repaired by one test are back in
  // their first state for the next.
  MixedSite() {
    for (const MixedPage& page : kMixed) {
      WriteFile(dir / page.name, Encoded(MixedText(page), page.written_in));
    }
    // Kept out of kMixed because it has no encoding to name: its report line is a bare "ascii" and
    // a repair leaves its bytes alone.
    WriteFile(dir / "f_ascii.htm", "<html><head></head><body>plain</body></html>\r\n");
  }
  TempDir dir;
};

TEST_F(MixedSite, CheckNamesEachPagesStateAndWritesNothing) {
  const Captured check = RunCli({"--check", dir.path()});
  std::string expected;
  // The names run from a_ to f_, so table order is also the order in which the report lists the
  // folder.
  for (const MixedPage& page : kMixed) {
    expected += std::string(page.verdict) + ' ' + (dir / page.name) + page.check_line + '\n';
  }
  expected += "ascii " + (dir / "f_ascii.htm") + '\n';
  // Pages a and b are the mismatches, c and d the undeclared, e is ok and f is ascii: 2 + 2 + 1 +
  // 1 = 6.
  expected += "6 files: 1 ok, 2 mismatch, 2 undeclared, 1 ascii, 0 unknown, 0 skipped, 0 failed\n";
  EXPECT_EQ(check.out, expected);
  EXPECT_EQ(check.status, 1);
  // Page a is one that --detect would rewrite, so its unchanged bytes show that a check only
  // reads.
  EXPECT_EQ(ReadFile(dir / "a_mis.htm"), Encoded(MixedText(kMixed[0]), Charset::kKoi8r));

  // With --quiet the ok page and the totals line are dropped, while the missing file still goes to
  // the error stream.
  const Captured quiet =
      RunCli({"--check", "--quiet", dir / "e_ok.htm", dir / "c_undeclared.htm", dir / "gone.htm"});
  EXPECT_EQ(quiet.out, "undeclared " + (dir / "c_undeclared.htm") + ": reads as koi8-r\n");
  EXPECT_EQ(quiet.err, "error " + (dir / "gone.htm") + ": no such file\n");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(RunCli({"--check", dir / "e_ok.htm", dir / "f_ascii.htm"}).status, 0);
}

// Runs args on 2 and 8 threads, each telling what one thread told (one),
// and once more interrupted before it starts, which it gives back.
Captured ExpectSameOnThreads(const std::vector<std::string>& args, const Captured& one) {
  for (const int jobs : {2, 8}) {
    const Captured many = RunCli(args, jobs);
    EXPECT_EQ(many.out, one.out) << jobs;
    EXPECT_EQ(many.err, one.err) << jobs;
    EXPECT_EQ(many.status, one.status) << jobs;
  }
  const std::atomic<bool> interrupted = true;
  const Captured stopped = RunCli(args, 8, &interrupted);
  EXPECT_EQ(stopped.status, 130);
  return stopped;
}

// Pages read on several threads are told in list order, as one at a time
// tells them: a zero byte, a missing page and text decoded twice among them.
TEST_F(MixedSite, CheckOnSeveralThreadsTellsWhatOneThreadTells) {
  std::vector<std::string> args = {"--check"};
  for (int copy = 0; copy < 40; ++copy) {
    for (const MixedPage& page : kMixed) {
      const std::string path = dir / (std::to_string(copy) + page.name);
      WriteFile(path, Encoded(MixedText(page), page.written_in));
      args.push_back(path);
    }
    if (copy % 9 == 0) args.push_back(dir / ("gone" + std::to_string(copy) + ".htm"));
  }
  WriteFile(dir / "zero.htm", std::string("<p>\0</p>", 8));
  WriteFile(dir / "mojibake.htm",
            "<html><head><meta charset=utf-8></head><body>\n<p>РќР°С€ РіРѕСЂРѕРґ СЃС‚РѕРёС‚ "
            "РЅР° Р±РµСЂРµРіСѓ С€РёСЂРѕРєРѕР№ СЂРµРєРё.</p>\n");
  args.insert(args.begin() + 20, dir / "zero.htm");
  args.insert(args.begin() + 40, dir / "mojibake.htm");
  const Captured one = RunCli(args, 1);
  EXPECT_NE(one.out.find("skipped " + (dir / "zero.htm")), std::string::npos) << one.out;
  EXPECT_NE(one.err.find("error " + (dir / "gone0.htm")), std::string::npos) << one.err;
  EXPECT_NE(one.out.find("mojibake " + (dir / "mojibake.htm")), std::string::npos) << one.out;
  const Captured stopped = ExpectSameOnThreads(args, one);
  EXPECT_NE(stopped.out.find("interrupted after 0 of"), std::string::npos) << stopped.out;
  EXPECT_EQ(cli::ParseCommandLine({"--check", "--jobs", "3", "x"}).options.jobs, 3);
}

// Folders walked while their pages are read: what the walk tells (a link
// out of the folder) comes before any page, and the pages come in the walk's
// order, as one thread tells them.
TEST_F(MixedSite, CheckWalkingFoldersOnSeveralThreadsTellsWhatOneThreadTells) {
  const TempDir outside;
  WriteFile(outside / "away.htm", kBody);
  for (int folder = 0; folder < 6; ++folder) {
    const std::string sub = dir / ("sub" + std::to_string(folder));
    std::filesystem::create_directories(sub + "/deeper");
    for (int copy = 0; copy < 30; ++copy) {
      const MixedPage& page = kMixed[copy % std::size(kMixed)];
      WriteFile(sub + "/" + std::to_string(copy) + page.name,
                Encoded(MixedText(page), page.written_in));
      WriteFile(sub + "/deeper/" + std::to_string(copy) + page.name,
                Encoded(MixedText(page), page.written_in));
    }
  }
  const std::string link = dir / "sub3/zz_link.htm";
  std::filesystem::create_symlink(outside / "away.htm", link);
  const std::vector<std::string> args = {"--check", "--recursive", dir.path()};
  const Captured one = RunCli(args, 1);
  const std::string link_line = "skipped " + link + ": link to a file outside the folder";
  EXPECT_EQ(one.out.rfind(link_line, 0), 0u) << one.out.substr(0, 300);
  EXPECT_NE(
      one.out.find(dir / ("sub5/deeper/29" + std::string(kMixed[29 % std::size(kMixed)].name))),
      std::string::npos);
  const Captured stopped = ExpectSameOnThreads(args, one);
  EXPECT_EQ(stopped.out.rfind(link_line, 0), 0u) << stopped.out.substr(0, 300);
  EXPECT_NE(stopped.out.find("interrupted after 0 of"), std::string::npos) << stopped.out;
}

TEST_F(MixedSite, DetectLeavesEveryPageReadingAsItsOriginalText) {
  const Captured run = RunCli({"--detect", "--no-journal", "--to", "utf-8", dir.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const MixedPage& page : kMixed) {
    const std::string bytes = ReadFile(dir / page.name);
    convert::Document doc;
    doc.Load(bytes);
    EXPECT_EQ(doc.DetectCharset(), Charset::kUtf8) << page.name;
    // Compares the repaired page read as UTF-8 with the original read in its true encoding. Had
    // the run believed the false declarations of a and b, the letters would differ here.
    EXPECT_EQ(BodyRead(bytes, Charset::kUtf8),
              BodyRead(Encoded(MixedText(page), page.written_in), page.written_in))
        << page.name;
  }
  // With no declaration to rewrite, the run inserts one directly after <head>, before the title;
  // the CRLF line ends stay.
  EXPECT_EQ(ReadFile(dir / "c_undeclared.htm"),
            "<html><head><meta charset=\"UTF-8\"><title>t</title></head>\r\n" + kBody +
                "\r\n</html>\r\n");
  EXPECT_EQ(ReadFile(dir / "f_ascii.htm"), "<html><head></head><body>plain</body></html>\r\n");
  // After the repair the pages are ok or ascii, and neither counts as a problem, so the status is
  // 0.
  const Captured again = RunCli({"--check", dir.path()});
  EXPECT_EQ(again.status, 0) << again.out;
}

TEST(CheckCommandLine, TakesOnlyTheOptionsThatChooseFiles) {
  const cli::CommandLine check = cli::ParseCommandLine({"--check", "--recursive", "x"});
  EXPECT_EQ(check.action, cli::CommandLine::kCheck) << check.error;
  // --to, --detect and --dry-run shape a rewrite, so a check refuses them; it also needs at least
  // one path. --undo refuses --detect in the same way.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--check", "--to", "utf-8", "x"},
                                             {"--check", "--detect", "x"},
                                             {"--check", "--dry-run", "x"},
                                             {"--check"},
                                             {"--undo", "--detect"}}) {
    EXPECT_EQ(cli::ParseCommandLine(args).action, cli::CommandLine::kUsageError) << args[1];
  }
  EXPECT_TRUE(cli::ParseCommandLine({"--detect", "--to", "koi8-r", "x"}).options.detect);
}

TEST(LowerCaseNames, EveryRelativeLinkOfTheSiteResolvesAfterTheRun) {
  TempDir site;
  testing_support::WriteSite(site.path());
  const Captured run = RunCli({"--lowercase-names", "--recursive", "--ext", "htm,css",
                               "--no-journal", "--to", "utf-8", site.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  int walked = 0;
  EXPECT_EQ(testing_support::BrokenLinks(site.path(), walked), std::vector<std::string>());
  // An empty list of broken links would also come from a walk that found no links, so the number
  // walked is checked too.
  EXPECT_EQ(walked, testing_support::kSiteLinks);
  // Pictures were no file of the run: they keep their names, and so do the links to them.
  EXPECT_NE(ReadFile(site / "index.htm").find("src=Pics/Logo.GIF"), std::string::npos);
  // The page is still found under "Sub": the run lower-cases file names, not the folders above
  // them.
  EXPECT_NE(ReadFile(site / "Sub/page.htm").find("href=\"../index.htm\""), std::string::npos);
}

// A site whose server names the encoding: --check tells by which line, and
// a page whose <meta> says otherwise is a mismatch.
TEST(ServedSite, CheckNamesTheServersLine) {
  TempDir dir;
  WriteFile(dir / ".htaccess", "# the host's old setting\nAddDefaultCharset windows-1251\n");
  const std::string text = "</head>\r\n" + kBody + "\r\n</html>\r\n";
  WriteFile(dir / "a.htm",
            Encoded("<html><head><meta charset=cp1251>" + text, Charset::kWindows1251));
  WriteFile(dir / "b.htm",
            Encoded("<html><head><meta charset=koi8-r>" + text, Charset::kWindows1251));
  WriteFile(dir / "c.htm", Encoded("<html><head>" + text, Charset::kWindows1251));
  const std::string served = "served as windows-1251 by " + (dir / ".htaccess") + " line 2";
  const Captured check = RunCli({"--check", dir.path()});
  EXPECT_EQ(check.out, "ok " + (dir / "a.htm") + ": " + served + "\n" + "mismatch " +
                           (dir / "b.htm") + ": " + served + ", declares koi8-r\n" + "ok " +
                           (dir / "c.htm") + ": " + served + "\n" +
                           "3 files: 2 ok, 1 mismatch, 0 undeclared, 0 ascii, 0 unknown, 0 "
                           "skipped, 0 failed\n");
  EXPECT_EQ(check.status, 1);
}

// A UTF-16 page without a byte-order mark is a page where its server sends it
// as UTF-16, as a browser reads it: checked by the server's line, converted
// from its UTF-8, and the line made to name the target.
TEST(ServedSite, AUtf16PageTheServerSendsAsUtf16IsAPage) {
  TempDir dir;
  WriteFile(dir / ".htaccess", "AddDefaultCharset utf-16\n");
  const std::string text = "<html><head><title>Проба</title></head>\n<p>Ζ Ж 中</p></html>\n";
  WriteFile(dir / "a.htm", testing_support::Iconv(text, "UTF-8", "UTF-16LE").value_or(""));
  const Captured check = RunCli({"--check", dir.path()});
  EXPECT_EQ(check.out, "ok " + (dir / "a.htm") + ": served as utf-16 by " + (dir / ".htaccess") +
                           " line 1\n1 file: 1 ok, 0 mismatch, 0 undeclared, 0 ascii, 0 unknown, 0 "
                           "skipped, 0 failed\n");
  const Captured run = RunCli({"--no-journal", "--to", "utf-8", dir.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(dir / "a.htm"), text);
  EXPECT_EQ(ReadFile(dir / ".htaccess"), "AddDefaultCharset UTF-8\n");
  // Nor is an image, whatever its server says; nor a page where no server
  // says UTF-16.
  WriteFile(dir / "b.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  EXPECT_NE(RunCli({"--check", dir / "b.png"}).out.find("skipped " + (dir / "b.png")),
            std::string::npos);
  std::filesystem::remove(dir / ".htaccess");
  WriteFile(dir / "a.htm", testing_support::Iconv(text, "UTF-8", "UTF-16LE").value_or(""));
  EXPECT_NE(RunCli({"--check", dir.path()}).out.find("skipped " + (dir / "a.htm")),
            std::string::npos);
}

// A conversion makes the server's line name the target: rewritten where it
// covers the run's pages alone, overridden in the converted folder where it
// covers others too; a line only a request decides leaves its pages as they
// were.
TEST(ServedSite, TheServerNamesTheTargetAfterwards) {
  TempDir dir;
  std::filesystem::create_directories(dir / "site/sub");
  std::filesystem::create_directories(dir / "odd");
  WriteFile(dir / "site/.htaccess", "AddDefaultCharset windows-1251\n");
  WriteFile(dir / "odd/.htaccess",
            "<If \"%{HTTP_HOST} == 'old'\">\n  AddDefaultCharset windows-1251\n</If>\n");
  const std::string page =
      Encoded("<html><head><meta charset=windows-1251></head>\r\n" + kBody + "\r\n</html>\r\n",
              Charset::kWindows1251);
  for (const char* name : {"site/a.htm", "site/sub/b.htm", "site/sub/c.htm", "odd/d.htm"}) {
    WriteFile(dir / name, page);
  }
  const Captured sub = RunCli({"--no-journal", "--to", "utf-8", dir / "site/sub"});
  EXPECT_EQ(sub.status, 0) << sub.out << sub.err;
  EXPECT_NE(sub.out.find("server " + (dir / "site/sub/.htaccess") +
                         ": created to override the charset of 2 pages (utf-8)\n"),
            std::string::npos)
      << sub.out;
  EXPECT_EQ(ReadFile(dir / "site/.htaccess"), "AddDefaultCharset windows-1251\n");
  const convert::SiteServer server;
  EXPECT_EQ(server.ServedFor(dir / "site/sub/b.htm", "")->names, Charset::kUtf8);
  EXPECT_EQ(server.ServedFor(dir / "site/a.htm", "")->names, Charset::kWindows1251);

  const Captured whole = RunCli({"--no-journal", "--recursive", "--to", "koi8-r", dir / "site"});
  EXPECT_EQ(whole.status, 0) << whole.out << whole.err;
  EXPECT_EQ(ReadFile(dir / "site/.htaccess"), "AddDefaultCharset KOI8-R\n");
  EXPECT_EQ(RunCli({"--check", "--recursive", dir / "site"}).status, 0);

  const Captured odd = RunCli({"--no-journal", "--to", "utf-8", dir / "odd"});
  EXPECT_EQ(odd.out, "skipped " + (dir / "odd/d.htm") + ": served as windows-1251 by " +
                         (dir / "odd/.htaccess") +
                         " line 2, a line this run cannot rewrite, left as it was\n"
                         "1 file: 0 converted, 0 saved, 1 skipped, 0 failed\n");
  EXPECT_EQ(ReadFile(dir / "odd/d.htm"), page);
}

// Where a user is stuck the run says what would help: a folder of folders
// gives its count and the option that walks them; the counts name the option
// that takes most of the skipped pages, where one does.
TEST(Hints, AFolderOfFoldersAndTheCommonestSkipNameTheirOption) {
  TempDir dir;
  const std::string site = dir / "site";
  for (const char* sub : {"site", "site/a", "site/b", "site/.hidden"}) {
    ASSERT_EQ(::mkdir((dir / sub).c_str(), 0755), 0);
  }
  const std::string text = "</head>\r\n" + kBody + "\r\n</html>\r\n";
  const std::string lying =
      Encoded("<html><head><meta charset=koi8-r>" + text, Charset::kWindows1251);
  WriteFile(dir / "site/a/x.htm", lying);
  WriteFile(dir / "site/b/y.htm", lying);
  WriteFile(dir / "site/b/z.htm", std::string("<p>\0</p>", 8));
  const Captured flat = RunCli({"--no-journal", "--to", "utf-8", site});
  EXPECT_EQ(flat.status, 0);
  EXPECT_EQ(flat.out, "0 files: 0 converted, 0 saved, 0 skipped, 0 failed\n");
  EXPECT_EQ(flat.err, "no pages in " + site + "/ (2 sub-folders: --recursive takes them)\n");

  const Captured deep = RunCli({"--no-journal", "--recursive", "--to", "utf-8", site});
  EXPECT_EQ(deep.status, 1);
  EXPECT_EQ(deep.err, "");
  EXPECT_TRUE(deep.out.ends_with(
      "3 files: 0 converted, 0 saved, 3 skipped, 0 failed; 2 read as another encoding than "
      "declared: --detect converts them\n"))
      << deep.out;
  // A reason no option takes is not hinted at.
  const Captured zero = RunCli({"--no-journal", "--to", "utf-8", dir / "site/b/z.htm"});
  EXPECT_EQ(zero.out.substr(zero.out.rfind("1 file:")),
            "1 file: 0 converted, 0 saved, 1 skipped, 0 failed\n");
}

// A page of megabytes is judged by its opening, as a short one is whole.
TEST(NoSilentDamage, ALongPageReadOtherwiseIsSkippedToo) {
  TempDir dir;
  std::string body;
  while (body.size() < (1u << 20)) body += kBody + "\r\n";
  const std::string lying = Encoded(
      "<html><head><meta charset=koi8-r></head>\r\n" + body + "</html>\r\n", Charset::kWindows1251);
  WriteFile(dir / "long.htm", lying);
  const Captured run = RunCli({"--no-journal", "--to", "utf-8", dir / "long.htm"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("declares koi8-r but reads as windows-1251"), std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFile(dir / "long.htm"), lying);
}

// Without --detect a page whose content surely reads otherwise than it
// declares is named and left; --by-declaration converts it as declared. A
// label no encoding has is rewritten with the others.
TEST(NoSilentDamage, APageReadOtherwiseIsSkippedUnlessToldHow) {
  TempDir dir;
  const std::string text = "</head>\r\n" + kBody + "\r\n</html>\r\n";
  const std::string lying =
      Encoded("<html><head><meta charset=koi8-r>" + text, Charset::kWindows1251);
  WriteFile(dir / "a.htm", lying);
  WriteFile(dir / "b.htm", Encoded("<html><head><meta charset=x-foo><meta charset=cp1251>" + text,
                                   Charset::kWindows1251));
  const Captured run = RunCli({"--no-journal", "--to", "utf-8", dir.path()});
  EXPECT_EQ(run.out, "skipped " + (dir / "a.htm") +
                         ": declares koi8-r but reads as windows-1251 (--detect converts it by "
                         "its content, --by-declaration as declared)\n"
                         "converted " +
                         (dir / "b.htm") +
                         "\n"
                         "2 files: 1 converted, 0 saved, 1 skipped, 0 failed; 1 read as another "
                         "encoding than declared: --detect converts them\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir / "a.htm"), lying);
  EXPECT_EQ(ReadFile(dir / "b.htm"), "<html><head><meta charset=UTF-8><meta charset=UTF-8>" + text);

  const Captured declared =
      RunCli({"--no-journal", "--by-declaration", "--to", "utf-8", dir / "a.htm"});
  EXPECT_EQ(declared.status, 0) << declared.out;
  convert::Document as_declared;
  as_declared.Load(ReadFile(dir / "a.htm"));
  EXPECT_EQ(as_declared.DetectCharset(), Charset::kUtf8);
  // Its letters read as KOI8-R, as declared.
  EXPECT_EQ(BodyRead(ReadFile(dir / "a.htm"), Charset::kUtf8), BodyRead(lying, Charset::kKoi8r));
  EXPECT_EQ(cli::ParseCommandLine({"--detect", "--by-declaration", "--to", "koi8-r", "x"}).action,
            cli::CommandLine::kUsageError);
}

}  // namespace

// Text decoded twice is named with how it was damaged, the page counts as a
// problem, and a clean page of the same words says nothing of it.
TEST(CheckMojibake, ADamagedParagraphIsNamedWithItsMisreading) {
  TempDir dir;
  // Both pages truthfully declare UTF-8, so only the mojibake can make their results differ.
  const std::string head = "<html><head><meta charset=utf-8></head><body>\n";
  WriteFile(dir / "clean.htm",
            head + "<p>Наш город стоит на берегу широкой реки, летом по ней ходят пароходы.</p>\n");
  // The same paragraph as UTF-8 read as Windows-1251 and saved again.
  WriteFile(dir / "damaged.htm",
            head +
                "<p>РќР°С€ РіРѕСЂРѕРґ СЃС‚РѕРёС‚ РЅР° Р±РµСЂРµРіСѓ С€РёСЂРѕРєРѕР№ "
                "СЂРµРєРё.</p>\n<p>Чистый абзац рядом.</p>\n");
  const Captured clean = RunCli({"--check", dir / "clean.htm"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out.find("mojibake"), std::string::npos) << clean.out;

  const Captured damaged = RunCli({"--check", dir / "damaged.htm"});
  EXPECT_EQ(damaged.status, 1);
  // The damaged page is valid UTF-8 and so still "ok"; the mojibake line alone raises the status
  // to 1. Its first letter Н is D0 9D in UTF-8, which Windows-1251 shows as "Рќ". The intact
  // second paragraph adds no run.
  EXPECT_EQ(damaged.out, "ok " + (dir / "damaged.htm") + "\nmojibake " + (dir / "damaged.htm") +
                             ": 1 run, UTF-8 read as windows-1251\n"
                             "1 file: 1 ok, 0 mismatch, 0 undeclared, 0 ascii, 0 unknown, "
                             "0 skipped, 0 failed, 1 with mojibake\n");
}

// Clean pages of other languages in their own encodings are no mojibake
// (Serbian and Ukrainian letters are no misread capitals, a Greek page is no
// damaged Cyrillic one); a Russian paragraph decoded twice among them still is.
TEST(CheckMojibake, OtherLanguagesInTheirEncodingsAreNoDamage) {
  // A sample page (kept in UTF-8) in `charset`, declaring it as `label`.
  const auto sample = [](const std::string& name, Charset charset, const std::string& label) {
    std::string text = ReadFile(std::string(TEST_DATA_DIR) + "/mojibake/" + name + ".htm");
    text.insert(text.find("<head>") + 6, "<meta charset=" + label + ">");
    return Encoded(text, charset);
  };
  std::string greek = "<html><head><meta charset=iso-8859-7></head><body>\n";
  {
    std::ifstream lines(std::string(TEST_DATA_DIR) + "/other_alphabets/el.txt");
    for (std::string line; std::getline(lines, line);) greek += "<p>" + line + "</p>\n";
  }
  TempDir dir;
  WriteFile(dir / "sr.htm", sample("clean_serbian", Charset::kIso88595, "iso-8859-5"));
  WriteFile(dir / "sr_1251.htm", sample("clean_serbian", Charset::kWindows1251, "windows-1251"));
  WriteFile(dir / "uk.htm",
            sample("clean_ukrainian_belarusian", Charset::kWindows1251, "windows-1251"));
  WriteFile(dir / "uk_utf8.htm", sample("clean_ukrainian_belarusian", Charset::kUtf8, "utf-8"));
  WriteFile(dir / "el.htm", Encoded(greek + "</body></html>\n", Charset::kIso88597));
  const Captured clean = RunCli({"--check", dir.path()});
  EXPECT_EQ(clean.out.find("mojibake"), std::string::npos) << clean.out;
  EXPECT_NE(clean.out.find("5 files: 5 ok"), std::string::npos) << clean.out;
  EXPECT_EQ(clean.status, 0) << clean.out;

  // The clean Serbian page with the damaged paragraph of another sample.
  const std::string damaged_sample = ReadFile(
      std::string(TEST_DATA_DIR) + "/mojibake/x-mac-cyrillic_as_windows-1251_among_serbian.htm");
  const std::size_t paragraph = damaged_sample.find("<p>");
  std::string page = ReadFile(std::string(TEST_DATA_DIR) + "/mojibake/clean_serbian.htm");
  page.insert(
      page.find("</body>"),
      damaged_sample.substr(paragraph, damaged_sample.find('\n', paragraph) + 1 - paragraph));
  page.insert(page.find("<head>") + 6, "<meta charset=windows-1251>");
  WriteFile(dir / "sr_damaged.htm", Encoded(page, Charset::kWindows1251));
  const Captured damaged = RunCli({"--check", "--quiet", dir.path()});
  EXPECT_EQ(damaged.out, "mojibake " + (dir / "sr_damaged.htm") +
                             ": 1 run, x-mac-cyrillic read as windows-1251\n");
  EXPECT_EQ(damaged.status, 1);
}
