// The undo journal: a run journaled as it goes and taken back page by page,
// and what a kill leaves at each step put back by whoever opens it next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "convert/journal/content_hash.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/journal_files.h"
#include "platform/page_lock.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::ContentHash;
using convert::JournalEntry;
using convert::UndoOutcome;
using convert::UndoReport;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in KOI8-R.
const std::string kKoiPage = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";

// Follows links, unlike lstat. A failed call is recorded as a test failure and the zeroed struct
// is returned, so the test goes on.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

unsigned ModeOf(const std::string& path) {
  return StatOf(path).st_mode & 07777;
}

struct Page {
  std::string name;
  std::string bytes;
  unsigned mode;
};

// Upper-case names (one not UTF-8, one with a blank and a percent sign),
// different modes, one page converted and the others only rewritten.
const std::vector<Page> kTree = {
    {"Index.HTM", kKoiPage, 0644},
    {"Old Notes%.htm", "<p>plain\n", 0600},
    {"\xCF\xF0\xE8\xE2\xE5\xF2.HTML", "<p>win name\r\n", 0640},  // "Привет" in Windows-1251
};

class UndoJournalTest : public ::testing::Test {
 protected:
  UndoJournalTest() {
    for (const Page& page : kTree) {
      // The mode is set by chmod after the write, so the umask has no part in it.
      WriteFile(site / page.name, page.bytes);
      ::chmod((site / page.name).c_str(), page.mode);
      files.push_back(site / page.name);
    }
  }

  // Converts the files to Windows-1251 with lower-cased names, journaled.
  std::string Convert() {
    convert::UndoJournal journal(root());
    const convert::RunOptions settings{.target = convert::Charset::kWindows1251,
                                       .lowercase_names = true};
    convert::RecodeFiles(
        files, settings, 1, {},
        [](std::size_t, const convert::FileReport& r) { EXPECT_FALSE(r.failed) << r.error; },
        &journal);
    EXPECT_EQ(journal.Count(), files.size());
    return journal.Id();
  }

  std::map<std::string, UndoOutcome> Undo(const std::string& id, bool* all_back = nullptr,
                                          convert::UndoLeft* left = nullptr, int jobs = 1,
                                          std::vector<std::string>* order = nullptr) {
    std::string why;
    std::optional<convert::OpenRun> open = convert::OpenJournalRun(root(), id, why);
    EXPECT_TRUE(open.has_value()) << why;
    std::map<std::string, UndoOutcome> outcomes;
    if (!open) return outcomes;
    convert::UndoLeft own;
    const bool back = convert::UndoJournalRun(
        *open,
        [&](const JournalEntry& entry, const UndoReport& report) {
          outcomes[entry.old_path] = report.outcome;
          if (order != nullptr) order->push_back(entry.old_path);
        },
        left != nullptr ? *left : own, {}, jobs);
    if (all_back != nullptr) *all_back = back;
    return outcomes;
  }

  // Every page a settling put back, by its old name.
  std::map<std::string, UndoOutcome> Settle() {
    // An empty map means that nothing was left to settle. Any error text in a report fails the
    // test, whatever the outcome beside it.
    std::map<std::string, UndoOutcome> settled;
    convert::SettleJournal(
        root(), [&](const std::string&, const JournalEntry& entry, const UndoReport& report) {
          settled[entry.old_path] = report.outcome;
          EXPECT_EQ(report.error, "");
        });
    return settled;
  }

  std::string root() const { return state / "undo/"; }
  std::string RunFolder(const std::string& id) const { return root() + id + "/"; }

  TempDir site;
  TempDir state;
  std::vector<std::string> files;
};

TEST_F(UndoJournalTest, EveryPageComesBackWithItsNameBytesModeAndFile) {
  std::vector<ino_t> inodes;
  // The inode numbers are taken before the conversion, to show later that the very same files came
  // back and not copies of them.
  for (const Page& page : kTree) inodes.push_back(StatOf(site / page.name).st_ino);
  const std::string id = Convert();
  // The old names must be gone, or the checks after the undo would pass on files that never moved.
  // This needs a file system that tells upper from lower case.
  for (const Page& page : kTree) ASSERT_FALSE(platform::IsRegularFile(site / page.name));
  // Starts as false so that a run that fails to open is caught: the loop below would then have
  // nothing to check.
  bool all_back = false;
  for (const auto& [path, outcome] : Undo(id, &all_back)) {
    EXPECT_EQ(outcome, UndoOutcome::kRestored) << path;
  }
  EXPECT_TRUE(all_back);
  for (std::size_t i = 0; i < kTree.size(); ++i) {
    const std::string path = site / kTree[i].name;
    EXPECT_EQ(ReadFile(path), kTree[i].bytes) << path;
    EXPECT_EQ(ModeOf(path), kTree[i].mode) << path;
    // The kept file itself went back: an undo needs no room on the disk.
    EXPECT_EQ(StatOf(path).st_ino, inodes[i]) << path;
  }
  // No working folder may be left among the pages.
  EXPECT_EQ(platform::SubFolders(site.path()).size(), 0U);
  EXPECT_TRUE(convert::JournalRunIds(root()).empty()) << "an undone run leaves the journal";
}

// Pages put back on several threads come back as one at a time puts them,
// reported in the same order: the last page first.
TEST_F(UndoJournalTest, PagesPutBackSideBySideAreReportedLastFirst) {
  std::vector<std::string> bytes;
  for (int i = 0; i < 60; ++i) {
    files.push_back(site / ("Page" + std::to_string(i) + ".HTM"));
    bytes.push_back(kKoiPage + std::to_string(i) + "\n");
    WriteFile(files.back(), bytes.back());
  }
  const std::string id = Convert();
  bool all_back = false;
  std::vector<std::string> order;
  for (const auto& [path, outcome] : Undo(id, &all_back, nullptr, 8, &order)) {
    EXPECT_EQ(outcome, UndoOutcome::kRestored) << path;
  }
  EXPECT_TRUE(all_back);
  EXPECT_EQ(order, std::vector<std::string>(files.rbegin(), files.rend()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(ReadFile(files[kTree.size() + i]), bytes[i]) << files[kTree.size() + i];
  }
  EXPECT_TRUE(convert::JournalRunIds(root()).empty());
}

TEST_F(UndoJournalTest, AListedLinkStaysALinkAndItsFileGetsTheOldBytes) {
  WriteFile(site / "target.htm", kKoiPage);
  // The link is relative and its name has capitals while its target's has none, so the conversion
  // renames the link and rewrites the target.
  ASSERT_EQ(::symlink("target.htm", (site / "Link.HTM").c_str()), 0);
  files = {site / "Link.HTM"};
  const std::string id = Convert();
  ASSERT_TRUE(platform::IsLink(site / "link.htm"));
  // Shows that the conversion really went through the link; without it the last check would prove
  // nothing.
  ASSERT_NE(ReadFile(site / "target.htm"), kKoiPage);
  bool all_back = false;
  Undo(id, &all_back);
  EXPECT_TRUE(all_back);
  EXPECT_TRUE(platform::IsLink(site / "Link.HTM"));
  EXPECT_FALSE(platform::Exists(site / "link.htm"));
  EXPECT_EQ(ReadFile(site / "target.htm"), kKoiPage);
}

TEST_F(UndoJournalTest, APageChangedSinceTheRunIsKeptAndReported) {
  const std::string id = Convert();
  // Saved so that the page can later be given exactly the bytes the run wrote, which is what the
  // undo compares against.
  const std::string written = ReadFile(site / "index.htm");
  WriteFile(site / "index.htm", "edited by hand\n");
  // A new file under an old name is never overwritten either.
  WriteFile(site / "Old Notes%.htm", "someone else's\n");
  bool all_back = true;
  // Two different obstacles: index.htm no longer holds what the run wrote, which is kChanged,
  // while the page from Old Notes%.htm is intact but its old name is taken, which is kFailed.
  // Neither stops the third page from coming back.
  const auto outcomes = Undo(id, &all_back);
  EXPECT_FALSE(all_back);
  EXPECT_EQ(outcomes.at(site / "Index.HTM"), UndoOutcome::kChanged);
  EXPECT_EQ(outcomes.at(site / "Old Notes%.htm"), UndoOutcome::kFailed);
  EXPECT_EQ(outcomes.at(site / kTree[2].name), UndoOutcome::kRestored);
  EXPECT_EQ(ReadFile(site / "index.htm"), "edited by hand\n");
  EXPECT_EQ(ReadFile(site / "Old Notes%.htm"), "someone else's\n");
  EXPECT_EQ(ReadFile(site / kTree[2].name), kTree[2].bytes);
  // The run stays in the journal while pages are still to be put back, so its kept files are there
  // for the second undo.
  ASSERT_EQ(convert::JournalRunIds(root()), std::vector<std::string>{id});

  // Put right by hand, a second undo finishes the run; a page already back
  // counts as back.
  WriteFile(site / "index.htm", written);
  // Frees the old name so that the page can be renamed back to it.
  ASSERT_EQ(::unlink((site / "Old Notes%.htm").c_str()), 0);
  const auto second = Undo(id, &all_back);
  EXPECT_TRUE(all_back);
  EXPECT_EQ(second.at(site / "Index.HTM"), UndoOutcome::kRestored);
  EXPECT_EQ(second.at(site / "Old Notes%.htm"), UndoOutcome::kRestored);
  EXPECT_EQ(second.count(site / kTree[2].name), 0U) << "noted as back: not looked at again";
  for (const Page& page : kTree) EXPECT_EQ(ReadFile(site / page.name), page.bytes) << page.name;
}

// A kill at each step of a page's replacement, played by hand: whoever opens
// the journal next finds the page whole, old bytes under its old name, and
// no kept file left as a second name of it.
TEST_F(UndoJournalTest, AKillAtAnyStepIsPutBackByTheNextOpening) {
  const std::string page = site / "Index.HTM";
  const std::string lower = site / "index.htm";
  const std::string written = "<meta charset=windows-1251>\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\n";
  // new_path is where the run meant to put the page, and in_place marks a page with several names,
  // whose bytes are rewritten in the same file. The kill functions are lambdas without captures,
  // held as plain function pointers, so they get the paths and bytes as arguments.
  struct Step {
    const char* name;
    bool in_place;
    std::string new_path;
    void (*kill)(const std::string& page, const std::string& lower, const std::string& written);
  };
  // The first case does nothing after Begin, which by itself must leave a state that can be put
  // back.
  const std::vector<Step> steps = {
      {"kept by a second name, not yet replaced", false, lower,
       [](const std::string&, const std::string&, const std::string&) {}},
      {"new name written, old name not yet removed", false, lower,
       [](const std::string&, const std::string& lower, const std::string& written) {
         WriteFile(lower, written);
       }},
      {"replaced, not yet noted as done", false, site / "Index.HTM",
       [](const std::string& page, const std::string&, const std::string& written) {
         // The name is removed first so that the write makes a new file. The kept file may be
         // another name of the old one, and writing through the page would change its bytes too.
         ASSERT_EQ(::unlink(page.c_str()), 0);
         WriteFile(page, written);
       }},
      {"several names, cut halfway through the rewrite", true, site / "Index.HTM",
       [](const std::string& page, const std::string&, const std::string& written) {
         platform::RewriteInPlace(page, written.substr(0, 9) + kKoiPage.substr(9));
       }},
      {"several names, rewritten and renamed, not yet noted", true, lower,
       [](const std::string& page, const std::string& lower, const std::string& written) {
         // The rewrite reaches the bytes under each name of the file, and the rename then moves
         // just this name. The name other-name stays and shows later whether the old bytes are
         // back in the shared file.
         platform::RewriteInPlace(page, written);
         ASSERT_EQ(::rename(page.c_str(), lower.c_str()), 0);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    WriteFile(page, kKoiPage);
    const std::string other = site / "other-name";
    if (step.in_place) {
      // A second hard link gives the page the several names that the in-place cases need.
      ASSERT_EQ(::link(page.c_str(), other.c_str()), 0);
    }
    {
      // The block ends the journal object without a call to Done, so the page stays noted as begun
      // only. Begin must come before the kill, since it notes the old hash and the new bytes that
      // the settling relies on.
      convert::UndoJournal journal(root());
      journal.Begin(page, step.new_path, ContentHash(kKoiPage), written, step.in_place);
      step.kill(page, lower, written);
    }  // the run ends here without a word: as a kill leaves it
    const auto settled = Settle();
    ASSERT_EQ(settled.size(), 1U);
    // The outcome may differ by step, as in the first case the page was never changed. Only a
    // failure is ruled out here, and the bytes are checked next.
    EXPECT_NE(settled.begin()->second, UndoOutcome::kFailed);
    EXPECT_EQ(ReadFile(page), kKoiPage);
    EXPECT_FALSE(platform::Exists(lower));
    // A kept file left behind as a hard link would add one to this count. The page alone makes 1;
    // with other-name it makes 2.
    EXPECT_EQ(StatOf(page).st_nlink, step.in_place ? 2U : 1U);
    if (step.in_place) {
      EXPECT_EQ(ReadFile(other), kKoiPage);
    }
    ::unlink(other.c_str());
    EXPECT_TRUE(Settle().empty()) << "a settled run is not settled again";
  }
}

// A manifest cut short or damaged: the lines that check are undone, nothing
// else is, the problem is reported with its line, and no kept file is lost.
TEST_F(UndoJournalTest, ADamagedManifestIsReportedAndNoKeptFileIsDeleted) {
  struct Damage {
    const char* name;
    std::string (*apply)(const std::string& manifest);
    std::size_t pages_back;
    const char* problem;
  };
  const std::vector<Damage> damages = {
      // The line cut in the middle is a record a kill stopped, which never
      // took effect: it goes, and the kept files it would name stay.
      {"cut to 200 bytes", [](const std::string& m) { return m.substr(0, 200); }, 0,
       "not a file this run kept"},
      {"cut to its header", [](const std::string& m) { return m.substr(0, m.find('\n') + 1); }, 0,
       "not a file this run kept"},
      {"a byte changed in the second page's line",
       [](const std::string& m) {
         std::string damaged = m;
         std::size_t line = 0;
         for (int i = 0; i < 2; ++i) line = damaged.find("\nB\t", line + 1);
         damaged[line + 4] ^= 1;
         return damaged;
       },
       2, "does not check"},
      {"a line of another run",
       [](const std::string& m) {
         return m + "B\t9\t0644\t" + std::string(32, 'a') + '\t' + std::string(32, 'b') +
                "\tr\t/etc/passwd\t/etc/passwd\t0123456789abcdef\n";
       },
       3, "line 9: does not check"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const std::string id = Convert();
    const std::string manifest = RunFolder(id) + "manifest";
    WriteFile(manifest, damage.apply(ReadFile(manifest)));
    bool all_back = true;
    convert::UndoLeft left;
    const auto outcomes = Undo(id, &all_back, &left);
    EXPECT_FALSE(all_back);
    ASSERT_FALSE(left.problems.empty());
    EXPECT_NE(left.problems[0].find(damage.problem), std::string::npos) << left.problems[0];
    std::size_t back = 0;
    for (const auto& [path, outcome] : outcomes) back += outcome == UndoOutcome::kRestored;
    EXPECT_EQ(back, damage.pages_back);
    ASSERT_TRUE(platform::IsRegularFile(manifest)) << "the run folder stays";
    // Every page is either back or still converted: no kept bytes were lost.
    for (std::size_t i = 0; i < kTree.size(); ++i) {
      const std::string old_path = site / kTree[i].name;
      const bool is_back =
          platform::IsRegularFile(old_path) && ReadFile(old_path) == kTree[i].bytes;
      const std::string kept = RunFolder(id) + "k0/" + std::to_string(i + 1);
      EXPECT_TRUE(is_back || (platform::IsRegularFile(kept) && ReadFile(kept) == kTree[i].bytes))
          << old_path;
    }
    // Start the next case afresh.
    for (const auto& file : std::filesystem::directory_iterator(site.path())) {
      std::filesystem::remove(file.path());
    }
    for (const Page& page : kTree) {
      WriteFile(site / page.name, page.bytes);
      ::chmod((site / page.name).c_str(), page.mode);
    }
    std::filesystem::remove_all(RunFolder(id));
  }
}

// A run killed before it noted any page kept nothing: whoever opens the
// journal next drops it, whether its header line was cut or whole, so that it
// is listed as no run and takes no place of a run worth keeping.
TEST_F(UndoJournalTest, ARunKilledBeforeItNotedAPageIsDropped) {
  std::string id;
  std::string header;
  {
    convert::UndoJournal journal(root());
    id = journal.Id();
    header = ReadFile(RunFolder(id) + "manifest");
  }  // noted nothing: gone with the run
  ASSERT_EQ(header.find('\n'), header.size() - 1);
  for (const std::size_t length : {header.size() / 2, header.size()}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(::mkdir(RunFolder(id).c_str(), 0700), 0);
    WriteFile(RunFolder(id) + "manifest", header.substr(0, length));
    Settle();
    EXPECT_EQ(convert::JournalRunIds(root()), std::vector<std::string>{});
    std::filesystem::remove_all(RunFolder(id));
  }
}

// A full disk that cuts a page's line short: the page fails, and the next
// page's line does not run on from it (else neither would check, and the next
// page, converted, could not be taken back).
TEST_F(UndoJournalTest, ALineAFullDiskCutsShortLeavesTheNextLineWhole) {
  const std::string written = "<p>new\n";
  std::string id;
  {
    convert::UndoJournal journal(root());
    id = journal.Id();
    {
      const testing_support::FileSizeLimit limit(StatOf(RunFolder(id) + "manifest").st_size + 10);
      ASSERT_TRUE(limit.ok());
      EXPECT_THROW(journal.Begin(files[0], files[0], ContentHash(kTree[0].bytes), written, false),
                   platform::FileError);
    }
    journal.Done(journal.Begin(files[1], files[1], ContentHash(kTree[1].bytes), written, false));
  }
  const std::optional<convert::JournalRun> run = convert::ReadJournalRun(root(), id);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->problems, std::vector<std::string>{});
  ASSERT_EQ(run->entries.size(), 1U);
  EXPECT_EQ(run->entries[0].old_path, files[1]);
  EXPECT_EQ(run->entries[0].step, convert::PageStep::kDone);
}

TEST_F(UndoJournalTest, PruningDropsTheOldestSettledRunsAndNeverALiveOne) {
  // The -1 takes away the grace period, so that runs finished a moment ago can be pruned at once.
  const convert::JournalLimits no_grace{convert::kJournalRuns, convert::kJournalBytes, -1};
  // Held open through the whole test, with a page begun and never done. It is also the oldest run,
  // so it would be the first to go if age alone decided.
  std::optional<convert::UndoJournal> live(std::in_place, root());
  live->Begin(files[0], files[0], ContentHash(kTree[0].bytes), "x", false);
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    convert::UndoJournal journal(root(), {}, no_grace);
    // Hashed anew in each round, because the round before replaced the file.
    const std::string hash = ContentHash(ReadFile(files[1]));
    const std::string ticket = journal.Begin(files[1], files[1], hash, "x", false);
    platform::ReplaceFile(files[1], "x" + std::to_string(i));
    journal.Done(ticket);
    ids.push_back(journal.Id());
  }
  std::vector<std::string> kept = convert::JournalRunIds(root());
  // The ids come oldest first. The live run counts towards the limit, so kJournalRuns - 1 settled
  // runs remain beside it, and they must be the newest ones.
  EXPECT_EQ(kept.front(), live->Id()) << "a live run is never pruned";
  EXPECT_EQ(std::vector<std::string>(kept.begin() + 1, kept.end()),
            std::vector<std::string>(ids.end() - (convert::kJournalRuns - 1), ids.end()));
  // A limit of one byte is more than any kept page allows, yet the newest settled run stays along
  // with the live one.
  convert::PruneJournal(root(), {convert::kJournalRuns, 1, -1});
  kept = convert::JournalRunIds(root());
  EXPECT_EQ(kept, (std::vector<std::string>{live->Id(), ids.back()}));
  // A pruned run goes whole, its kept pages and its folder with it.
  for (auto id = ids.begin(); id + 1 != ids.end(); ++id) {
    EXPECT_FALSE(std::filesystem::exists(RunFolder(*id))) << *id;
  }
  // Runs of the last minutes stay whatever their number.
  for (int i = 0; i < 12; ++i) {
    // These journals use the default limits, grace period included. The 12 new runs join the live
    // one and the last settled one, which makes 14.
    convert::UndoJournal journal(root());
    const std::string hash = ContentHash(ReadFile(files[2]));
    const std::string ticket = journal.Begin(files[2], files[2], hash, "y", false);
    platform::ReplaceFile(files[2], "y" + std::to_string(i));
    journal.Done(ticket);
  }
  EXPECT_EQ(convert::JournalRunIds(root()).size(), 14U);
}

TEST(PageLock, ASecondRunIsToldThePageIsTaken) {
  TempDir dir;
  WriteFile(dir / "page.htm", "x");
  // The lock lasts as long as this object, so it has to outlive the second attempt.
  const platform::PageLock held = platform::LockPage(dir / "page.htm");
  try {
    platform::LockPage(dir / "page.htm");
    // Reached only if the second lock did not throw.
    ADD_FAILURE() << "a page is taken twice";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file " + dir / "page.htm" + ": another run is working on it");
  }
  // What is no regular file is nobody's to lock: the batch reports it itself.
  EXPECT_NO_THROW(platform::LockPage(dir / "missing.htm"));
}

}  // namespace
