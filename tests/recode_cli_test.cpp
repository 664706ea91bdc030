// tarvolin-recode: its command line, the files it gathers, its report and exit
// status, driven directly and through the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>

#include "cli/command_line.h"
#include "cli/gather_files.h"
#include "cli/recode_run.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using cli::CommandLine;
using cli::ParseCommandLine;
using testing_support::FolderEntries;
using testing_support::kHelloKoi;
using testing_support::kHelloWin;
using testing_support::kKoiPage;
using testing_support::kKoiPageAs1251;
using testing_support::kKoiPageAs1251BreaksKept;
using testing_support::Page;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Paths and options may be mixed: "a.htm" before --to and "b" after its value both land in paths,
// in the order given.
TEST(CommandLine, ReadsOptionsAndPathsInAnyOrder) {
  const CommandLine plain = ParseCommandLine({"a.htm", "--to", "koi8-r", "b"});
  ASSERT_EQ(plain.action, CommandLine::kRun) << plain.error;
  EXPECT_EQ(plain.options.target, convert::Charset::kKoi8r);
  EXPECT_EQ(plain.options.paths, (std::vector<std::string>{"a.htm", "b"}));
  // With no --ext the two page extensions stand in by default, stored in upper case like those a
  // user gives.
  EXPECT_EQ(plain.options.extensions, (std::vector<std::string>{"HTM", "HTML"}));
  EXPECT_FALSE(plain.options.lowercase_names || plain.options.recursive || plain.options.dry_run ||
               plain.options.quiet);

  // A value may be joined with '=' (--to=CP1251, --jobs=3) or follow as the next argument (--ext);
  // one command line mixes both forms.
  const CommandLine all =
      ParseCommandLine({"--to=CP1251", "--lowercase-names", "--recursive", "--dry-run", "--quiet",
                        "--ext", " .htm, ,..txt ", "--jobs=3", "x"});
  ASSERT_EQ(all.action, CommandLine::kRun) << all.error;
  EXPECT_EQ(all.options.target, convert::Charset::kWindows1251);
  EXPECT_TRUE(all.options.lowercase_names && all.options.recursive && all.options.dry_run &&
              all.options.quiet);
  // The --ext list is split at commas; each entry loses its outer blanks and one leading dot and
  // is upper-cased, and an empty one is dropped. So " .htm" gives HTM, " " gives nothing, and
  // "..txt " keeps its second dot as .TXT.
  EXPECT_EQ(all.options.extensions, (std::vector<std::string>{"HTM", ".TXT"}));
  EXPECT_EQ(all.options.jobs, 3);

  // After "--" every argument is a path, so "--quiet" here names a file and leaves the quiet
  // option off. "./-" is likewise an ordinary file called '-', which is why IsFilter stays false.
  const CommandLine dashes = ParseCommandLine({"--to", "KOI8R", "./-", "--", "-odd", "--quiet"});
  ASSERT_EQ(dashes.action, CommandLine::kRun) << dashes.error;
  EXPECT_EQ(dashes.options.paths, (std::vector<std::string>{"./-", "-odd", "--quiet"}));
  EXPECT_FALSE(dashes.options.quiet || cli::IsFilter(dashes.options));
  // A bare "-" as the path is what turns the run into a filter; compare "./-" above.
  const CommandLine filter = ParseCommandLine({"--to", "KOI8R", "-"});
  ASSERT_EQ(filter.action, CommandLine::kRun) << filter.error;
  EXPECT_TRUE(cli::IsFilter(filter.options));

  for (const char* name : {"windows-1251", "WINDOWS-1251", "cp1251", "Cp1251"}) {
    EXPECT_EQ(cli::ParseEncoding(name), convert::Charset::kWindows1251) << name;
  }
  for (const char* name : {"koi8-r", "KOI8-R", "koi8r"}) {
    EXPECT_EQ(cli::ParseEncoding(name), convert::Charset::kKoi8r) << name;
  }
  for (const char* name : {"utf-8", "UTF8"}) {
    EXPECT_EQ(cli::ParseEncoding(name), convert::Charset::kUtf8) << name;
  }
  // Labels beyond the first three encodings are accepted as well, and several may share one
  // charset: koi8-u and koi8-ru both give kKoi8u.
  const std::pair<const char*, convert::Charset> others[] = {
      {"ibm866", convert::Charset::kIbm866},
      {"CP866", convert::Charset::kIbm866},
      {"iso-8859-5", convert::Charset::kIso88595},
      {"x-mac-cyrillic", convert::Charset::kMacCyrillic},
      {"koi8-u", convert::Charset::kKoi8u},
      {"koi8-ru", convert::Charset::kKoi8u},
  };
  for (const auto& [name, charset] : others) EXPECT_EQ(cli::ParseEncoding(name), charset) << name;
  // A label must match whole: a trailing blank, a trailing digit or the bare number 1251 is
  // refused, although letter case is ignored. utf-16 is refused here too.
  for (const char* name : {"", "utf-16", "1251", "windows-1251 ", "koi8-r0"}) {
    EXPECT_FALSE(cli::ParseEncoding(name)) << name;
  }
}

// Help and version end the parse early: with --version before --bogus, the bad option is not
// reported. After "--" the word --help is only a path, so that command line fails for want of an
// encoding.
TEST(CommandLine, HelpVersionAndUsageErrors) {
  EXPECT_EQ(ParseCommandLine({"--help"}).action, CommandLine::kHelp);
  EXPECT_EQ(ParseCommandLine({"a", "-h"}).action, CommandLine::kHelp);
  EXPECT_EQ(ParseCommandLine({"a", "--version", "--bogus"}).action, CommandLine::kVersion);
  EXPECT_EQ(ParseCommandLine({"--", "--help"}).action, CommandLine::kUsageError);

  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The messages are compared whole, so a change of wording in the parser has to be made here too.
  // Where several things are wrong the expected text also fixes which is reported first: with no
  // arguments at all it is the missing --to, not the missing PATH. In the --ext case " , ." both
  // entries are empty once blanks and the leading dot are gone, so no extension is left.
  const Case cases[] = {
      {{}, "missing '--to ENCODING'"},
      {{"--to", "koi8-r"}, "no PATH given"},
      {{"--to", "latin9x", "a"},
       "unknown encoding 'latin9x' (the nearest label is 'latin2'; use utf-8 or a single-byte "
       "encoding such as windows-1251, koi8-r, ibm866, iso-8859-5, x-mac-cyrillic, koi8-u or "
       "windows-1252)"},
      {{"--to", "KOI8-X", "a"},
       "unknown encoding 'KOI8-X' (the nearest label is 'koi8-r'; use utf-8 or a single-byte "
       "encoding such as windows-1251, koi8-r, ibm866, iso-8859-5, x-mac-cyrillic, koi8-u or "
       "windows-1252)"},
      // Read, never written: a page in it is converted into another.
      {{"--to", "Shift_JIS", "a"},
       "cannot convert into 'Shift_JIS' (use utf-8 or a single-byte encoding such as "
       "windows-1251, koi8-r, ibm866, iso-8859-5, x-mac-cyrillic, koi8-u or windows-1252)"},
      {{"--to", "utf-8", "--letters-only", "a"},
       "'--letters-only' recodes between windows-1251 and koi8-r only"},
      {{"a", "--to"}, "option '--to' needs a value"},
      {{"--to", "koi8-r", "--bogus", "a"}, "unrecognised option '--bogus'"},
      {{"--to", "koi8-r", "-x", "a"}, "unrecognised option '-x'"},
      {{"--to", "koi8-r", "--quiet=yes", "a"}, "option '--quiet' takes no value"},
      {{"--to", "koi8-r", "--ext", " , .", "a"}, "'--ext' needs at least one extension"},
      {{"--to", "koi8-r", "--jobs", "0", "a"}, "'--jobs' takes a number from 1 to 64"},
      {{"--to", "koi8-r", "--jobs=x", "a"}, "'--jobs' takes a number from 1 to 64"},
      {{"--to", "koi8-r", "a", "-"},
       "'-' (standard input) takes no other PATH; name a file '-' as ./-"},
      {{"--to", "koi8-r", "--recursive", "-"},
       "'-' (standard input) takes no --lowercase-names, --recursive or --dry-run"},
      {{"--names-to-utf8", "--detect", "a"},
       "'--letters-only' and '--detect' need '--to ENCODING'"},
      {{"--names-to-utf8", "-"}, "'-' (standard input) has no name to move: no --names-to-utf8"},
      {{"--undo", "--names-to-utf8"},
       "'--undo' takes only '--ext', '--dry-run', '--jobs', '--quiet' and '--format'"},
      {{"--list-runs", "--dry-run"}, "'--list-runs' takes only '--ext', '--quiet' and '--format'"},
      {{"--to", "koi8-r", "--format", "xml", "a"}, "'--format' takes text or json, not 'xml'"},
      {{"--to", "koi8-r", "--format=json", "-"},
       "'-' (standard input) writes the page itself: it takes no --format"},
  };
  // Names alone need no target: pages keep their encoding.
  const CommandLine names = ParseCommandLine({"--names-to-utf8", "a"});
  ASSERT_EQ(names.action, CommandLine::kRun) << names.error;
  EXPECT_TRUE(names.options.names_to_utf8 && !names.options.target);
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, CommandLine::kUsageError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

// Gathers and returns the plain list of paths, failing the calling test if a folder could not be
// read. A path that does not exist is not counted as unreadable: tests below pass gone.htm through
// here and expect it back in the list.
std::vector<std::string> Gathered(const std::vector<std::string>& paths,
                                  const std::vector<std::string>& extensions, bool recursive) {
  cli::GatheredFiles gathered = cli::GatherFiles(paths, extensions, recursive);
  EXPECT_TRUE(gathered.unreadable.empty());
  return gathered.files.Strings();
}

// Builds a small tree with mixed letter case, a hidden page, nested folders and links, then checks
// which files a folder yields, in which order, and that a file given by name skips the extension
// test.
TEST(GatherFiles, FoldersGiveTheirFilesByExtensionFilesComeAsGiven) {
  TempDir dir;
  for (const char* name :
       {"b.htm", "A.HTML", "c.txt", ".hidden.htm", "sub/z.htm", "sub/deep/y.htm", "sub/x.txt"}) {
    // WriteFile gets paths inside sub and sub/deep, so their folders must exist first; for names
    // at the top this call finds the folder already there.
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    WriteFile(dir / name, "x");
  }
  // From inside sub, ".." is the top folder, so a recursive walk that followed this link would
  // meet the same files again under sub/up/.
  ASSERT_EQ(::symlink("..", (dir / "sub/up").c_str()), 0);  // a loop
  TempDir elsewhere;
  WriteFile(elsewhere / "out.htm", "x");
  // out.htm lies outside the tree, so it would show in the recursive listing below if the walk
  // went through links to folders.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (dir / "sub/outlink").c_str()), 0);

  using V = std::vector<std::string>;
  // The order follows the extension list first: b.htm matches HTM and comes before A.HTML, which
  // matches HTML. Letter case does not matter for the match, and .hidden.htm is left out.
  EXPECT_EQ(Gathered({dir.path()}, {"HTM", "HTML"}, false), (V{dir / "b.htm", dir / "A.HTML"}));
  // Here the first pattern matches both files, so they come in name order, A.HTML before b.htm,
  // the reverse of the listing above.
  EXPECT_EQ(Gathered({dir.path()}, {"HTM*", "HTM"}, false),
            (V{dir / "A.HTML", dir / "b.htm"}));  // matched twice, listed once
  // A folder named without its final slash must still give well-joined paths, the same strings as
  // dir / "b.htm".
  const std::string folder = dir.path().substr(0, dir.path().size() - 1);  // no final slash
  // A folder's own files come before those of its subfolders: b.htm, then sub/z.htm, then
  // sub/deep/y.htm. c.txt is kept although only HTM is asked for, because it was named itself;
  // gone.htm is kept so that the run can report it as missing.
  EXPECT_EQ(Gathered({folder, dir / "c.txt", dir / "gone.htm"}, {"HTM"}, true),
            (V{dir / "b.htm", dir / "sub/z.htm", dir / "sub/deep/y.htm", dir / "c.txt",
               dir / "gone.htm"}));
  // A link to a folder is followed only when named.
  EXPECT_EQ(Gathered({dir / "sub/outlink"}, {"HTM"}, true), (V{dir / "sub/outlink/out.htm"}));
  // A file reached twice, by any name or through its folder, comes once.
  EXPECT_EQ(Gathered({dir / "b.htm", dir.path(), dir / "sub/../b.htm", dir / "gone.htm",
                      dir / "gone.htm"},
                     {"HTM"}, false),
            (V{dir / "b.htm", dir / "gone.htm"}));
}

// What one run left behind, whether it ran inside the test or as a separate program. The status is
// the exit status, or -1 when the program did not exit by itself.
struct Captured {
  int status;
  std::string out;
  std::string err;
};

// Parses the arguments and runs them inside the test process, with both streams caught in strings.
// The check on the parse is an EXPECT because a fatal ASSERT cannot be used in a function that
// returns a value; after a bad parse the run still goes on, with whatever options were read.
Captured RunCli(const std::vector<std::string>& args, int jobs = 1,
                const std::atomic<bool>* interrupted = nullptr) {
  const CommandLine command = ParseCommandLine(args);
  EXPECT_EQ(command.action, CommandLine::kRun) << command.error;
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::RunRecode(command.options, {out, err, false, jobs, interrupted, {}});
  return {status, out.str(), err.str()};
}

// Each test starts with a fresh folder holding three pages with different fates in a run to
// windows-1251: koi.htm is converted, win.htm is already there, and zero.htm is skipped. Tests
// that list the folder have to count these three in.
class RecodeRunTest : public ::testing::Test {
 protected:
  RecodeRunTest() {
    WriteFile(dir / "koi.htm", kKoiPage);
    WriteFile(dir / "win.htm", Page("windows-1251", kHelloWin));
    // The length is given because a string built from the literal alone would stop at the zero
    // byte and hold just "a".
    WriteFile(dir / "zero.htm", std::string("a\0b", 3));
  }
  TempDir dir;
};

// One run meets five different outcomes and must report them in list order, then the same pages
// are run again with other options. Each later run works on the bytes the one before it wrote, so
// the blocks cannot be reordered.
TEST_F(RecodeRunTest, OneLinePerFileInListOrderThenTheCounts) {
  WriteFile(dir / "bare.htm", Page("", kHelloWin));
  const Captured run = RunCli({"--to", "windows-1251", dir / "koi.htm", dir / "win.htm",
                               dir / "gone.htm", dir / "zero.htm", dir / "bare.htm"});
  // The missing file goes to the error stream but still counts among the 5 files: 1 converted, 1
  // already, 1 unchanged, 0 saved, 1 skipped, 1 failed.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "converted " + (dir / "koi.htm") + "\nalready windows-1251 " +
                         (dir / "win.htm") + "\nskipped " + (dir / "zero.htm") +
                         ": holds a zero byte, left as it was" + "\nunchanged " +
                         (dir / "bare.htm") +
                         "\n5 files: 1 converted, 1 already windows-1251, 1 unchanged, 0 saved, "
                         "1 skipped, 1 failed\n");
  // A name that leads nowhere is a mistake on the command line, not a page passed over.
  EXPECT_EQ(run.err, "error " + (dir / "gone.htm") + ": no such file\n");
  // Without --crlf the page changes its encoding but keeps its own line breaks.
  EXPECT_EQ(ReadFile(dir / "koi.htm"), kKoiPageAs1251BreaksKept);
  EXPECT_EQ(ReadFile(dir / "win.htm"), Page("windows-1251", kHelloWin));
  EXPECT_EQ(ReadFile(dir / "zero.htm"), std::string("a\0b", 3));

  // --crlf writes the window's breaks: pages with LF breaks are saved.
  const Captured crlf = RunCli(
      {"--to", "windows-1251", "--crlf", dir / "koi.htm", dir / "win.htm", dir / "bare.htm"});
  // All three pages are in windows-1251 or undeclared by now, so the line breaks alone make them
  // "saved" rather than "converted".
  EXPECT_EQ(crlf.status, 0);
  EXPECT_EQ(crlf.out, "saved " + (dir / "koi.htm") + "\nsaved " + (dir / "win.htm") + "\nsaved " +
                          (dir / "bare.htm") + " (declares no encoding)" +
                          "\n3 files: 0 converted, 3 saved, 0 skipped, 0 failed\n");
  EXPECT_EQ(ReadFile(dir / "koi.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "win.htm"), Page("windows-1251", kHelloWin, "\r\n"));

  // Run again, nothing needs writing: counted apart, and the counts say so.
  WriteFile(dir / "plain.htm", Page("", kHelloWin, "\r\n"));
  const Captured again =
      RunCli({"--to", "windows-1251", dir / "koi.htm", dir / "win.htm", dir / "plain.htm"});
  // Finding nothing to write is a success: status 0, with the pages counted as already converted
  // or unchanged.
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "already windows-1251 " + (dir / "koi.htm") + "\nalready windows-1251 " +
                           (dir / "win.htm") + "\nunchanged " + (dir / "plain.htm") +
                           "\n3 files: 0 converted, 2 already windows-1251, 1 unchanged, 0 saved, "
                           "0 skipped, 0 failed\n");

  // The counts for "already" and "unchanged" appear only when they are not zero, which is why this
  // last line is shorter than the one above.
  const Captured clean = RunCli({"--to", "koi8-r", dir / "koi.htm"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "converted " + (dir / "koi.htm") +
                           "\n1 file: 1 converted, 0 saved, 0 skipped, 0 failed\n");
}

// The list holds the same path twice. Were it worked on twice, the second turn would look for
// Index.HTM after it had become index.htm and report an error; instead one file is counted and the
// status is 0.
TEST_F(RecodeRunTest, AFileNamedTwiceIsConvertedOnceUnderItsLowerCasedName) {
  WriteFile(dir / "Index.HTM", kKoiPage);
  const Captured run =
      RunCli({"--to", "windows-1251", "--lowercase-names", dir / "Index.HTM", dir / "Index.HTM"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "converted " + (dir / "Index.HTM") + " -> " + (dir / "index.htm") +
                         "\n1 file: 1 converted, 0 saved, 0 skipped, 0 failed\n");
  EXPECT_EQ(ReadFile(dir / "index.htm"), kKoiPageAs1251BreaksKept);
}

// Names print as ls -b prints them, so that no two look alike; an error says
// the system's reason.
TEST_F(RecodeRunTest, NamesPrintApartAndErrorsGiveTheSystemsReason) {
  // Each pair is a file name and how it must be printed. None of the files exists, so each name
  // comes back in an error line. Bytes that are not valid UTF-8 and control characters become \x
  // and two hex digits, while valid UTF-8 prints as it is. The backslash is doubled, so a name
  // that really contains the letters \xCF cannot be taken for one with the byte CF.
  const std::pair<std::string, std::string> missing[] = {
      {"\xCF\xF0.htm", "\\xCF\\xF0.htm"},  // "Пр" in Windows-1251
      {"\xEF\xF0.htm", "\\xEF\\xF0.htm"},  // "пр"
      {"a\\xCF.htm", "a\\\\xCF.htm"},      // a backslash, then letters
      {"tab\t.htm", "tab\\x09.htm"},      {"Пр.htm", "Пр.htm"},
  };
  std::vector<std::string> args = {"--to", "windows-1251"};
  std::string want;
  for (const auto& [name, shown] : missing) {
    args.push_back(dir / name);
    want += "error " + (dir / shown) + ": no such file\n";
  }
  const Captured missed = RunCli(args);
  EXPECT_EQ(missed.err, want);
  // With errors sent to the other stream, the output holds nothing but the counts.
  EXPECT_EQ(missed.out, "5 files: 0 converted, 0 saved, 0 skipped, 5 failed\n");
  EXPECT_EQ(missed.status, 1);

  // A lower-cased name longer than a name may be.
  std::string upper_name, lower_name;
  // Lower-casing makes this name longer: the capital takes 2 bytes in UTF-8 and its small letter
  // 3. With ".htm" the name goes from 125*2+4 = 254 bytes, which fits the usual limit of 255, to
  // 125*3+4 = 379, which does not.
  for (int i = 0; i < 125; ++i) upper_name += "\xC8\xBA", lower_name += "\xE2\xB1\xA5";
  WriteFile(dir / (upper_name + ".htm"), kKoiPage);
  const Captured failed =
      RunCli({"--to", "windows-1251", "--lowercase-names", dir / (upper_name + ".htm")});
  // The message gives both the page and the name that could not be written, followed by the
  // system's own text for the error.
  EXPECT_EQ(failed.err, "error " + (dir / (upper_name + ".htm")) + ": cannot replace " +
                            (dir / (lower_name + ".htm")) + ": File name too long\n");
}

// The lower-cased name is already taken by another file. The two names differ in case alone, so
// the test needs a file system that tells them apart.
TEST_F(RecodeRunTest, AFailingFileIsReportedAndTheOthersGoOn) {
  WriteFile(dir / "Page.htm", kKoiPage);
  WriteFile(dir / "page.htm", "someone else's\n");
  const Captured run =
      RunCli({"--to", "windows-1251", "--lowercase-names", dir / "Page.htm", dir / "koi.htm"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error " + (dir / "Page.htm") + ": cannot rename to " + (dir / "page.htm") +
                         ": a different file has that name\n");
  EXPECT_EQ(run.out, "converted " + (dir / "koi.htm") +
                         "\n2 files: 1 converted, 0 saved, 0 skipped, 1 failed\n");
  // When the rename is refused the page is not converted under its old name either: it keeps its
  // bytes as well as its name.
  EXPECT_EQ(ReadFile(dir / "Page.htm"), kKoiPage);
  EXPECT_EQ(ReadFile(dir / "koi.htm"), kKoiPageAs1251BreaksKept);
}

// What the run could not do for a page is said in its line: a name of no
// sure reading keeps its case, links under an absolute base stay.
TEST_F(RecodeRunTest, ANameKeptAndLinksLeftAloneAreSaid) {
  const std::string unsure = "\xCF\xD0\xC8\xC2\xC5\xD2.HTM";  // "ПРИВЕТ" or "опхбер"
  // Only the name is in doubt here; the page's text declares its encoding and is converted as
  // usual.
  WriteFile(dir / unsure, kKoiPage);
  WriteFile(dir / "Mirror.htm", "<base href=\"http://mirror/\"><a href=\"Index.HTM\">\r\n");
  // Index.HTM links to itself, so the same link text stands in two pages, once under an absolute
  // base and once without, and the two results can be compared.
  WriteFile(dir / "Index.HTM", "<a href=\"Index.HTM\">\r\n");
  const Captured run = RunCli({"--to", "windows-1251", "--lowercase-names", dir / unsure,
                               dir / "Mirror.htm", dir / "Index.HTM"});
  // Notes in a page's line are not failures: the status stays 0 and the error stream empty.
  EXPECT_EQ(run.status, 0) << run.err;
  // The remarks for one page share a single pair of brackets, separated by "; ", as in the line
  // for Mirror.htm. The raw bytes of the unsure name are escaped in the report.
  EXPECT_EQ(run.out, "converted " + (dir / "\\xCF\\xD0\\xC8\\xC2\\xC5\\xD2.HTM") +
                         " (name kept its case: its encoding is unsure)\nsaved " +
                         (dir / "Mirror.htm") + " -> " + (dir / "mirror.htm") +
                         " (declares no encoding; links left alone under an absolute <base "
                         "href>)\nsaved " +
                         (dir / "Index.HTM") + " -> " + (dir / "index.htm") +
                         " (declares no encoding)\n3 files: 1 converted, 2 saved, 0 skipped, 0 "
                         "failed\n");
  // The link still says Index.HTM although the local file of that name was renamed in this very
  // run: under the base it points at another place.
  EXPECT_EQ(ReadFile(dir / "mirror.htm"),
            "<base href=\"http://mirror/\"><a href=\"Index.HTM\">\r\n");
  // With no base in the way the link follows the rename, from Index.HTM to index.htm.
  EXPECT_EQ(ReadFile(dir / "index.htm"), "<a href=\"index.htm\">\r\n");
}

// First the whole folder is run quietly, then one page without --quiet. Both are dry runs, so the
// second finds the folder as the first did.
TEST_F(RecodeRunTest, QuietKeepsSkipsAndErrorsDryRunWritesNothing) {
  WriteFile(dir / "Upper.HTM", kKoiPage);
  const Captured quiet = RunCli({"--to", "windows-1251", "--quiet", "--dry-run",
                                 "--lowercase-names", dir.path(), dir / "gone.htm"});
  EXPECT_EQ(quiet.status, 1);
  // --quiet drops the lines of pages that went well and the closing counts too, but a skipped page
  // is still named.
  EXPECT_EQ(quiet.out, "skipped " + (dir / "zero.htm") + ": holds a zero byte, left as it was\n");
  EXPECT_EQ(quiet.err, "error " + (dir / "gone.htm") + ": no such file\n");

  const Captured dry =
      RunCli({"--to", "windows-1251", "--dry-run", "--lowercase-names", dir / "Upper.HTM"});
  EXPECT_EQ(dry.status, 0);
  // A dry run reports the conversion and the new name as a real run would; the words after the
  // counts are what tells them apart.
  EXPECT_EQ(dry.out, "converted " + (dir / "Upper.HTM") + " -> " + (dir / "upper.htm") +
                         "\n1 file: 1 converted, 0 saved, 0 skipped, 0 failed (dry run: "
                         "nothing written)\n");
  // Upper.HTM still has its old name, and no further file was left in the folder.
  EXPECT_EQ(FolderEntries(dir.path()),
            (std::vector<std::string>{"Upper.HTM", "koi.htm", "win.htm", "zero.htm"}));
  EXPECT_EQ(ReadFile(dir / "koi.htm"), kKoiPage);
}

// Several files at once give the report and the bytes of a run one file after
// another, also where entries reach the same file.
TEST_F(RecodeRunTest, CharactersAsReferencesUtf8AndLettersOnly) {
  // « Привет » — : three characters KOI8-R lacks.
  const std::string typography = "<meta charset=cp1251><p>\xAB\xCF\xF0\xE8\xBB \x97</p>";
  WriteFile(dir / "typo.htm", typography);
  // The bytes CF F0 are no valid sequence in UTF-8, so this page contradicts its own declaration.
  WriteFile(dir / "bad.htm", "<meta charset=utf-8><p>\xCF\xF0");
  WriteFile(dir / "dash.txt", "charset=windows-1251 \x97");
  const Captured run =
      RunCli({"--to", "koi8-r", dir / "typo.htm", dir / "bad.htm", dir / "dash.txt"});
  // A skipped page is enough for status 1: nothing failed in this run.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "converted " + (dir / "typo.htm") +
                         " (3 characters written as references)\nskipped " + (dir / "bad.htm") +
                         ": declares UTF-8 but is not valid UTF-8, left as it was\n"
                         // Plain text declares nothing: its words are no declaration.
                         "unchanged " +
                         (dir / "dash.txt") +
                         "\n3 files: 1 converted, 1 unchanged, 0 saved, 1 skipped, 0 failed\n");
  // The letters are recoded byte for byte (CF F0 E8 becomes F0 D2 C9), the declaration is
  // rewritten, and the three signs become decimal references: AB is U+00AB, 171; BB is U+00BB,
  // 187; and 97 is the dash U+2014, 8212.
  EXPECT_EQ(ReadFile(dir / "typo.htm"),
            "<meta charset=KOI8-R><p>&#171;\xF0\xD2\xC9&#187; &#8212;</p>");

  // The source is now the KOI8-R page just written. Its references stay references although UTF-8
  // could hold the characters themselves.
  const Captured utf8 = RunCli({"--to", "UTF-8", dir / "typo.htm"});
  EXPECT_EQ(utf8.status, 0);
  EXPECT_EQ(utf8.out, "converted " + (dir / "typo.htm") +
                          "\n1 file: 1 converted, 0 saved, 0 skipped, 0 failed\n");
  EXPECT_EQ(ReadFile(dir / "typo.htm"),
            "<meta charset=UTF-8><p>&#171;\xD0\x9F\xD1\x80\xD0\xB8&#187; &#8212;</p>");

  // The page is written afresh, because the runs above have already turned its three signs into
  // references.
  WriteFile(dir / "typo.htm", typography);
  const Captured letters = RunCli({"--to", "koi8-r", "--letters-only", dir / "typo.htm"});
  EXPECT_EQ(letters.status, 0);
  // With --letters-only the bytes AB, BB and 97 pass through unchanged and no references are
  // written; the letters and the declaration still change.
  EXPECT_EQ(ReadFile(dir / "typo.htm"), "<meta charset=KOI8-R><p>\xAB\xF0\xD2\xC9\xBB \x97</p>");
}

// Two folders with the same content are run, one with a single job and one with eight, and must
// end with the same report, names and bytes.
TEST_F(RecodeRunTest, WorkingOnSeveralFilesAtOnceChangesNoResult) {
  std::vector<std::string> args = {"--to", "windows-1251", "--lowercase-names"};
  for (int round = 0; round < 2; ++round) {
    const std::string sub = dir / ("run" + std::to_string(round));
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    for (int i = 0; i < 40; ++i) {
      // Every third page, from P0 on, is KOI8-R text without a declaration; the others declare
      // their encoding. The pages therefore do not all end the same way.
      WriteFile(sub + "/P" + std::to_string(i) + ".htm", i % 3 ? kKoiPage : Page("", kHelloKoi));
    }
    // The target is relative to the link's own folder, so each folder's link leads to its own
    // P1.htm.
    ASSERT_EQ(::symlink("P1.htm", (sub + "/link.htm").c_str()), 0);
  }
  // Gives 40 pages plus repeated ways to reach them: 8 lower-cased names (i = 0, 5, ... 35), which
  // exist only once the page is renamed, and link.htm 6 times (i = 0, 7, ... 35). Those entries
  // are where the order of work could change the result.
  const auto list = [&](const std::string& sub) {
    std::vector<std::string> paths = args;
    for (int i = 0; i < 40; ++i) {
      paths.push_back(sub + "/P" + std::to_string(i) + ".htm");
      if (i % 5 == 0) paths.push_back(sub + "/p" + std::to_string(i) + ".htm");  // after rename
      if (i % 7 == 0) paths.push_back(sub + "/link.htm");
    }
    return paths;
  };
  const Captured serial = RunCli(list(dir / "run0"), 1);
  const Captured parallel = RunCli(list(dir / "run1"), 8);
  EXPECT_EQ(parallel.status, serial.status);
  std::string expected = serial.out;
  // The folder name is the one permitted difference between the reports. Each turn replaces one
  // "/run0/", and as the new text does not contain the old, the loop comes to an end.
  for (std::size_t at; (at = expected.find("/run0/")) != std::string::npos;) {
    expected.replace(at, 6, "/run1/");
  }
  EXPECT_EQ(parallel.out, expected);
  EXPECT_EQ(FolderEntries(dir / "run1"), FolderEntries(dir / "run0"));
  for (const std::string& name : FolderEntries(dir / "run0")) {
    if (!std::filesystem::exists(dir / "run0/" + name)) continue;  // the link, once P1 is renamed
    EXPECT_EQ(ReadFile(dir / "run1/" + name), ReadFile(dir / "run0/" + name)) << name;
  }
}

TEST_F(RecodeRunTest, AnInterruptStartsNoFurtherFile) {
  // The flag is set before the run begins, so the outcome does not depend on timing.
  const std::atomic<bool> interrupted{true};
  for (int jobs : {1, 4}) {
    const Captured run =
        RunCli({"--to", "windows-1251", dir / "koi.htm", dir / "win.htm"}, jobs, &interrupted);
    // 130 is the shell's usual status for a program stopped by Ctrl-C: 128 plus signal number 2.
    EXPECT_EQ(run.status, 130);
    // The total still counts both files given, while the end of the line says how many were worked
    // on.
    EXPECT_EQ(run.out,
              "2 files: 0 converted, 0 saved, 0 skipped, 0 failed; interrupted "
              "after 0 of 2\n");
    EXPECT_EQ(ReadFile(dir / "koi.htm"), kKoiPage);
  }
}

// The built program, run as a user would.
Captured RunProgram(const TempDir& dir, const std::string& args, const std::string& prefix = "") {
  // A shell runs the command inside the test folder. The arguments are not quoted, so a test may
  // add a redirection such as <in.htm, and the prefix may be a variable setting or a whole command
  // ending in ';'. A limit set that way ends with this shell and does not reach the test process.
  const std::string command = "cd '" + dir.path() + "' && " + prefix + "'" TEST_BIN_DIR +
                              std::string("/tarvolin-recode' ") + args + " >.out 2>.err";
  const int raw = std::system(command.c_str());
  // A program ended by a signal has no exit status, so it shows as -1 and cannot be mistaken for a
  // normal failure.
  Captured captured{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / ".out"),
                    ReadFile(dir / ".err")};
  // The two capture files lie in the folder under test; they must go before a test lists that
  // folder.
  std::filesystem::remove(dir / ".out");
  std::filesystem::remove(dir / ".err");
  return captured;
}

TEST(RecodeProgram, HelpVersionAndAUsageError) {
  TempDir dir;
  const Captured help = RunProgram(dir, "--help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match at the start alone, so this checks how the text begins and
  // leaves the rest free to change.
  EXPECT_EQ(help.out.rfind("Usage: tarvolin-recode --to ENCODING [OPTION]... PATH...\n", 0), 0u);
  const Captured version = RunProgram(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tarvolin-recode ", 0), 0u);
  const Captured wrong = RunProgram(dir, "--to latin9x x.htm");
  // A command line that cannot be understood gives 2, apart from the 1 for a run in which a page
  // failed or was skipped.
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err,
            "tarvolin-recode: unknown encoding 'latin9x' (the nearest label is 'latin2'; use utf-8 "
            "or a single-byte encoding such as windows-1251, koi8-r, ibm866, iso-8859-5, "
            "x-mac-cyrillic, koi8-u or windows-1252)\n"
            "Try 'tarvolin-recode --help' for more information.\n");
}

// -b.htm is named after "--" and reached again through the folder ".". It is converted once, under
// the spelling that came first, so the folder adds just ./a.htm.
TEST(RecodeProgram, ConvertsAFolderAndAPathBeginningWithADash) {
  TempDir dir;
  WriteFile(dir / "a.htm", kKoiPage);
  WriteFile(dir / "-b.htm", kKoiPage);
  const Captured run = RunProgram(dir, "--to windows-1251 -- -b.htm .");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "converted -b.htm\nconverted ./a.htm\n"
            "2 files: 2 converted, 0 saved, 0 skipped, 0 failed\n");
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPageAs1251BreaksKept);
  EXPECT_EQ(ReadFile(dir / "-b.htm"), kKoiPageAs1251BreaksKept);
}

// The filter through the program: the page on standard output, nothing on
// disk, no journal run.
TEST(RecodeProgram, FiltersStandardInputToStandardOutput) {
  TempDir dir;
  WriteFile(dir / "in.htm", kKoiPage);
  // The state folder is set inside the test folder, so a journal written there would show up as an
  // extra entry in the listing at the end.
  const Captured run =
      RunProgram(dir, "--to windows-1251 - <in.htm", "XDG_STATE_HOME='" + (dir / "state") + "' ");
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard output is the page and nothing else: no report line or counts may be mixed into it.
  EXPECT_EQ(run.out, kKoiPageAs1251BreaksKept);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir / "in.htm"), kKoiPage);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"in.htm"});
}

// Under a file-size limit the write falls short: an error for that file, not
// the end of the program, and the old file stays whole.
TEST(RecodeProgram, AFileSizeLimitMakesAWriteErrorAndLeavesTheFileWhole) {
  TempDir dir;
  // The 20000 added bytes put the page well over a limit of 8 blocks, whether the shell counts
  // blocks of 512 bytes (4096) or 1024 (8192). small.htm stays below it and must still be
  // converted.
  const std::string big = kKoiPage + std::string(20000, 'x') + "\n";
  WriteFile(dir / "big.htm", big);
  WriteFile(dir / "small.htm", kKoiPage);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Status 1 and an
  // ordinary error line show that the program lived on to the next file.
  const Captured run = RunProgram(dir, "--to windows-1251 big.htm small.htm", "ulimit -f 8; ");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error big.htm: cannot write big.htm: File too large\n");
  EXPECT_EQ(run.out, "converted small.htm\n2 files: 1 converted, 0 saved, 0 skipped, 1 failed\n");
  EXPECT_EQ(ReadFile(dir / "big.htm"), big);
  // No partly written file may stay behind in the folder after the failed write.
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"big.htm", "small.htm"}));
}

}  // namespace
