// The batch over files: what is converted, what is written, what is skipped,
// what a rename may and may not do, and a file reached twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "tests/support/recode_once.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::FileReport;
using convert::Outcome;
using convert::RecodeResult;
using convert::RunOptions;
using convert::SkipReason;
using testing_support::FolderEntries;
using testing_support::kHelloKoi;
using testing_support::kHelloWin;
using testing_support::Page;
using testing_support::ReadFile;
using testing_support::RecodeAll;
using testing_support::RecodeFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each row is one page and one target. The outcome separates three results: converted when the
// page declares another charset, saved when only its line breaks had to change, already right when
// there was nothing to write. The file is read back from disk, so the report and the bytes are
// checked apart.
TEST(RecodeFile, ConvertsOnlyPagesDeclaringTheOtherEncodingAndWritesEveryPage) {
  struct Case {
    const char* name;
    std::string before;
    convert::Charset target;
    Outcome outcome;
    std::string after;
  };
  // A converted page gets the target's name in capitals, while one that already declares the
  // target keeps its own spelling: koi8-r stays in lower case and only its LF becomes CR LF. In
  // the rows with two charset attributes the second is never rewritten, even when the first is.
  const Case cases[] = {
      {"koi8 page to 1251", Page("koi8-r", kHelloKoi), convert::Charset::kWindows1251,
       Outcome::kConverted, Page("WINDOWS-1251", kHelloWin, "\r\n")},
      {"1251 page to koi8", Page("Windows-1251", kHelloWin), convert::Charset::kKoi8r,
       Outcome::kConverted, Page("KOI8-R", kHelloKoi, "\r\n")},
      {"declares the target", Page("koi8-r", kHelloKoi), convert::Charset::kKoi8r, Outcome::kSaved,
       Page("koi8-r", kHelloKoi, "\r\n")},
      {"declares nothing", Page("", kHelloKoi, "\r"), convert::Charset::kWindows1251,
       Outcome::kSaved, Page("", kHelloKoi, "\r\n")},
      // The charset attribute twice: as browsers do, the first one decides.
      {"both names, to 1251", "<meta charset=windows-1251 charset=koi8-r>\n",
       convert::Charset::kWindows1251, Outcome::kSaved,
       "<meta charset=windows-1251 charset=koi8-r>\r\n"},
      {"both names, to koi8", "<meta charset=windows-1251 charset=koi8-r>\n",
       convert::Charset::kKoi8r, Outcome::kConverted, "<meta charset=KOI8-R charset=koi8-r>\r\n"},
      {"empty file", "", convert::Charset::kKoi8r, Outcome::kAlreadyRight, ""},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so that the listing below must hold page.htm alone; a temporary
    // file left behind by any row would show there.
    TempDir dir;
    const std::string path = dir / "page.htm";
    WriteFile(path, c.before);
    const auto result = RecodeFile(path, {.target = c.target});
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.saved_path, path) << c.name;
    EXPECT_EQ(ReadFile(path), c.after) << c.name;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"page.htm"}) << c.name;
  }
}

// Listed twice, by one name or by two spellings of its folder, a page is
// converted once and then left as it is; under its lower-cased name the
// later entry follows the file to that name.
TEST(RecodeFiles, APageListedTwiceIsConvertedOnceThenLeftAsItIs) {
  // One job and four must give the same reports in the same order, although with four the three
  // entries for the one page may be taken up together.
  for (const int jobs : {1, 4}) {
    for (const bool lowercase : {false, true}) {
      TempDir dir;
      // The folder has to exist, or the path sub/../Page.htm would not resolve. It is also the
      // second of the two entries counted at the end.
      ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
      WriteFile(dir / "Page.htm", Page("koi8-r", kHelloKoi));
      const std::string saved = dir / (lowercase ? "page.htm" : "Page.htm");
      const auto reports =
          RecodeAll({dir / "Page.htm", dir / "Page.htm", dir / "sub/../Page.htm"},
                    {.target = convert::Charset::kWindows1251, .lowercase_names = lowercase}, jobs);
      const std::string label = "jobs " + std::to_string(jobs) + (lowercase ? ", lower" : "");
      for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_FALSE(reports[i].failed) << label << ": " << reports[i].error;
        // Only entry 0 finds a KOI8-R page. The later ones find a page that declares the target
        // and has CR LF, so nothing is left to do. With lower-case names on, Page.htm is gone by
        // then, and those entries must still not come out as skipped.
        EXPECT_EQ(reports[i].result.outcome, i == 0 ? Outcome::kConverted : Outcome::kAlreadyRight)
            << label << ", entry " << i;
      }
      EXPECT_EQ(reports[1].result.saved_path, saved) << label;
      EXPECT_EQ(ReadFile(saved), Page("WINDOWS-1251", kHelloWin, "\r\n")) << label;
      EXPECT_EQ(FolderEntries(dir.path()).size(), 2u) << label;
    }
  }
}

// A page that already holds what would be written keeps its inode, its other
// names and its time, and the journal keeps nothing for it; a page that only
// needs CR LF, a new name or a conversion is written.
TEST(RecodeFiles, APageAlreadyAsItWouldBeWrittenIsNotWritten) {
  struct Case {
    const char* name;
    std::string before;
    RunOptions settings;
    Outcome outcome;
    // Compared only in rows that expect kAlreadyRight. There nullopt means that the page declares
    // no charset; in the rows that are written it is just a filler.
    std::optional<convert::Charset> declared;
  };
  const RunOptions to_koi{.target = convert::Charset::kKoi8r};
  // With letters_only set, a UTF-8 page is expected to stay as it is although the target is
  // KOI8-R, and the report still gives UTF-8 as its declared charset.
  RunOptions letters = to_koi;
  letters.letters_only = true;
  RunOptions dry = to_koi;
  dry.dry_run = true;
  const Case cases[] = {
      {"declares the target", Page("koi8-r", kHelloKoi, "\r\n"), to_koi, Outcome::kAlreadyRight,
       convert::Charset::kKoi8r},
      {"declares nothing", Page("", kHelloKoi, "\r\n"), to_koi, Outcome::kAlreadyRight,
       std::nullopt},
      {"dry run", Page("koi8-r", kHelloKoi, "\r\n"), dry, Outcome::kAlreadyRight,
       convert::Charset::kKoi8r},
      {"letters only, UTF-8", Page("utf-8", "\xD0\x9F", "\r\n"), letters, Outcome::kAlreadyRight,
       convert::Charset::kUtf8},
      {"LF breaks", Page("koi8-r", kHelloKoi), to_koi, Outcome::kSaved, std::nullopt},
      {"a lone CR", Page("koi8-r", kHelloKoi, "\r"), to_koi, Outcome::kSaved, std::nullopt},
      {"to convert", Page("windows-1251", kHelloWin, "\r\n"), to_koi, Outcome::kConverted,
       std::nullopt},
      {"new name",
       Page("koi8-r", kHelloKoi, "\r\n"),
       {.target = convert::Charset::kKoi8r, .lowercase_names = true},
       Outcome::kSaved,
       std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "Page.htm";
    WriteFile(path, c.before);
    // The second name brings the link count to 2. Replacing the page by renaming a temporary file
    // over it would give the path a new inode with a count of 1, which the last two checks of the
    // loop would catch.
    ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
    // The time is set far into the past because the check compares whole seconds: a page written
    // within the second of its creation would otherwise look untouched. The array holds the access
    // time first, then the modification time.
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    std::size_t journaled = 0;
    std::vector<FileReport> reports;
    {
      // The journal lives only in this block, so its count is copied out before it is destroyed.
      convert::UndoJournal journal(dir / "journal/");
      convert::RecodeFiles(
          {path}, c.settings, 1, {},
          [&](std::size_t, const FileReport& report) { reports.push_back(report); }, &journal);
      journaled = journal.Count();
    }
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_FALSE(reports[0].failed) << c.name << ": " << reports[0].error;
    EXPECT_EQ(reports[0].result.outcome, c.outcome) << c.name;
    const bool left = c.outcome == Outcome::kAlreadyRight;
    if (left) {
      EXPECT_EQ(reports[0].result.declared, c.declared) << c.name;
      EXPECT_EQ(ReadFile(path), c.before) << c.name;
    }
    // The conditional binds more loosely than the or, so this reads as (left or dry run) ? 0 : 1.
    // A page that is written leaves one journal entry, any other none.
    EXPECT_EQ(journaled, left || c.settings.dry_run ? 0u : 1u) << c.name;
    struct stat after {};
    // The path comes from the report because in the row with a new name Page.htm no longer exists
    // after the run.
    ASSERT_EQ(::stat(reports[0].result.saved_path.c_str(), &after), 0) << c.name;
    // Both sides are booleans: the time must be unchanged exactly when the page was left alone. A
    // rename by itself does not alter a file's modification time, so the row with a new name also
    // needs its contents written to pass.
    EXPECT_EQ(after.st_mtim.tv_sec == before.st_mtim.tv_sec, left) << c.name;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;  // hard-linked: rewritten in place
    EXPECT_EQ(after.st_nlink, 2u) << c.name;
  }
}

// Stopping at the first error with files worked on at once: every file before
// it is in place, none after it is, and no temporary file is left behind.
TEST(RunBatch, StoppingAtAnErrorPutsNoLaterFileInPlace) {
  for (const int jobs : {1, 4}) {
    TempDir dir;
    std::vector<std::string> paths;
    // Forty files against at most four jobs leave plenty of work after the failing one, so a later
    // file put in place too early would be noticed.
    for (int i = 0; i < 40; ++i) {
      paths.push_back(dir / ("P" + std::to_string(i) + ".htm"));
      WriteFile(paths.back(), Page("koi8-r", kHelloKoi));
    }
    // Under its lower-cased name stands a different file: P7 cannot be renamed.
    WriteFile(dir / "p7.htm", "other");
    convert::BatchSteps steps;
    steps.count = paths.size();
    steps.path = [&](std::size_t i) { return paths[i]; };
    steps.before = [](std::size_t) { return true; };
    steps.options = [](std::size_t) {
      return RunOptions{.target = convert::Charset::kWindows1251, .lowercase_names = true};
    };
    std::vector<std::size_t> reported;
    steps.done = [&](std::size_t i, const FileReport&) { reported.push_back(i); };
    convert::Document doc;
    const std::string label = "jobs " + std::to_string(jobs);
    // The failing file counts as handled: entries 0 to 6 succeed, entry 7 fails, and the result is
    // 8.
    EXPECT_EQ(convert::RunBatch(steps, doc, jobs, true), 8u) << label;
    // Reports come in list order even with four jobs. The failure itself is reported as entry 7,
    // and nothing after it is.
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7})) << label;
    for (int i = 0; i < 40; ++i) {
      const std::string lower = dir / ("p" + std::to_string(i) + ".htm");
      if (i < 7) {
        EXPECT_EQ(ReadFile(lower), Page("WINDOWS-1251", kHelloWin, "\r\n")) << label << ' ' << i;
      } else {
        EXPECT_EQ(ReadFile(paths[i]), Page("koi8-r", kHelloKoi)) << label << ' ' << i;
      }
    }
    // Seven renamed pages, 33 pages under their first names (P7 to P39) and the p7.htm in the way
    // make 41.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 41u) << label;  // no temporary file
  }
}

TEST(RecodeFile, SkipsWhatIsNoTextPageAndTouchesNothing) {
  TempDir dir;
  // The zero byte is appended to a std::string, which keeps it; inside one plain literal the text
  // would end there and the tail would be lost.
  const std::string zero = std::string("<meta charset=koi8-r>\n") + kHelloKoi + '\0' + "tail\n";
  WriteFile(dir / "zero.htm", zero);
  ASSERT_EQ(::mkdir((dir / "folder.htm").c_str(), 0755), 0);
  // The link itself exists but its target does not, so it is expected to give the same reason as a
  // name that is missing altogether.
  ASSERT_EQ(::symlink("gone.htm", (dir / "broken.htm").c_str()), 0);
  struct Case {
    const char* name;
    SkipReason reason;
  };
  const Case cases[] = {{"zero.htm", SkipReason::kHoldsZeroByte},
                        {"folder.htm", SkipReason::kNotAFile},
                        {"missing.htm", SkipReason::kNoSuchFile},
                        {"broken.htm", SkipReason::kNoSuchFile}};
  for (const Case& c : cases) {
    const auto result = RecodeFile(
        dir / c.name, {.target = convert::Charset::kWindows1251, .lowercase_names = true});
    EXPECT_EQ(result.outcome, Outcome::kSkipped) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_TRUE(result.saved_path.empty()) << c.name;
  }
  EXPECT_EQ(ReadFile(dir / "zero.htm"), zero);
  EXPECT_EQ(FolderEntries(dir.path()),
            (std::vector<std::string>{"broken.htm", "folder.htm", "zero.htm"}));
}

TEST(RecodeFile, ErrorsCarryTheMessagesAndLeaveTheFileWhole) {
  TempDir dir;
  // Larger than the batch takes; sparse, so it costs no disk.
  const std::string big = dir / "big.htm";
  WriteFile(big, "");
  // The size is one byte over the limit, the smallest that must be refused.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(convert::kBatchPageLimit + 1)), 0);
  // With lower-case names on, the new name is taken by a folder.
  WriteFile(dir / "Page.htm", Page("koi8-r", kHelloKoi));
  ASSERT_EQ(::mkdir((dir / "page.htm").c_str(), 0755), 0);
  // Two files whose names differ only in case: the test needs a file system that tells them apart.
  WriteFile(dir / "Other.htm", "mine");
  WriteFile(dir / "other.htm", "theirs");

  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {big, "Text exceeds memo capacity"},
      {dir / "Page.htm",
       "Cannot create file " + (dir / "page.htm") + ": a different file has that name"},
      {dir / "Other.htm",
       "Cannot create file " + (dir / "other.htm") + ": a different file has that name"},
  };
  // A dry run has to fail with the same messages as a real one, so that it foretells what the real
  // run would do.
  for (bool dry_run : {false, true}) {
    for (const Case& c : cases) {
      try {
        RecodeFile(c.path, {.target = convert::Charset::kWindows1251,
                            .lowercase_names = true,
                            .dry_run = dry_run});
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test as well.
        ADD_FAILURE() << c.path << " did not fail";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), c.message);
      }
    }
  }
  EXPECT_EQ(ReadFile(dir / "Page.htm"), Page("koi8-r", kHelloKoi));
  EXPECT_EQ(ReadFile(dir / "Other.htm"), "mine");
  EXPECT_EQ(ReadFile(dir / "other.htm"), "theirs");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"Other.htm", "Page.htm", "big.htm",
                                                                 "other.htm", "page.htm"}));
}

TEST(RecodeFile, LowerCaseNamesRenameTheFileOnly) {
  struct Case {
    const char* name;
    const char* lower;
  };
  // Names are lowered as UTF-8 where their bytes are valid UTF-8, and as Windows-1251 otherwise.
  // CF F0 cannot begin a UTF-8 character, so in that row CF becomes EF by the Windows-1251 table;
  // in the UTF-8 row above it D0 A1 becomes D1 81.
  const Case cases[] = {
      {"Index.HTM", "index.htm"},
      {"\xD0\xA1\xD1\x82\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB0.HTM",  // Страница (UTF-8)
       "\xD1\x81\xD1\x82\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB0.htm"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2.HTM", "\xEF\xF0\xE8\xE2\xE5\xF2.htm"},  // Привет (Windows-1251)
      {"\xC3\x89t\xC3\xA9.Htm", "\xC3\xA9t\xC3\xA9.htm"},                // Été (UTF-8)
      {"plain.htm", "plain.htm"},
  };
  for (bool dry_run : {false, true}) {
    for (const Case& c : cases) {
      TempDir dir;
      // The folder has a capital too and must keep it: only the last part of the path is lowered.
      ASSERT_EQ(::mkdir((dir / "Web").c_str(), 0755), 0);
      const std::string path = dir / "Web/" + c.name;
      WriteFile(path, Page("koi8-r", kHelloKoi));
      // An uncommon mode, so that a page created anew with default permissions would not match it
      // by chance.
      ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
      const auto result = RecodeFile(
          path,
          {.target = convert::Charset::kWindows1251, .lowercase_names = true, .dry_run = dry_run});
      const std::string lower = dir / "Web/" + c.lower;
      EXPECT_EQ(result.saved_path, lower) << c.name;
      EXPECT_EQ(result.outcome, Outcome::kConverted) << c.name;
      if (dry_run) {
        EXPECT_EQ(FolderEntries(dir / "Web"), std::vector<std::string>{c.name});
        EXPECT_EQ(ReadFile(path), Page("koi8-r", kHelloKoi));
        // A dry run reports the outcome and the new name, but the file still stands under the old
        // one, so the checks below do not apply.
        continue;
      }
      EXPECT_EQ(FolderEntries(dir / "Web"), std::vector<std::string>{c.lower}) << c.name;
      EXPECT_EQ(ReadFile(lower), Page("WINDOWS-1251", kHelloWin, "\r\n")) << c.name;
      struct stat st {};
      ASSERT_EQ(::stat(lower.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0604u) << c.name;
    }
  }
}

TEST(NormalizeLineBreaks, EveryKindOfBreakBecomesCrLf) {
  struct Case {
    std::string raw;
    std::string normal;
  };
  const std::string long_crlf = std::string(5000, 'a') + "\r\n";
  // A zero byte ends the text, so that row gives just "a"; its length of 4 is passed because the
  // literal would otherwise stop at the zero. With 4,095 letters the CR is byte 4,095 and the LF
  // byte 4,096, counted from 0: a pair split across a 4,096-byte boundary must still be one break.
  const Case cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"\n\r", "\r\n\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"\r", "\r\n"},
      {"\n", "\r\n"},
      {std::string("a\0b\n", 4), "a"},
      // A lone break far past the first block still counts.
      {long_crlf + long_crlf + "x\ny", long_crlf + long_crlf + "x\r\ny"},
      {std::string(4095, 'a') + "\r\n" + "b\r", std::string(4095, 'a') + "\r\nb\r\n"},
      {std::string(4096, 'a') + "\r\n" + "b\n", std::string(4096, 'a') + "\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert::NormalizeLineBreaks(c.raw), c.normal);
    convert::Document doc;
    // Document must normalize just as the free function does. It is handed a copy, so the row's
    // own text stays intact.
    doc.Take(std::string(c.raw));
    EXPECT_EQ(doc.Text(), c.normal);
  }
}

}  // namespace
