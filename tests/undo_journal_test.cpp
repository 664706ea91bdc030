// The undo journal: a run journaled as it goes and taken back page by page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/journal_files.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::JournalEntry;
using convert::UndoOutcome;
using convert::UndoReport;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in KOI8-R.
const std::string kKoiPage = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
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
      WriteFile(site / page.name, page.bytes);
      ::chmod((site / page.name).c_str(), page.mode);
      files.push_back(site / page.name);
    }
  }

  // Converts the tree to Windows-1251 with lower-cased names, journaled.
  std::string Convert() {
    convert::UndoJournal journal(root());
    const convert::RecodeSettings settings{convert::Charset::kWindows1251, true, false};
    convert::RecodeFiles(
        files, settings, 1, {},
        [](std::size_t, const convert::FileReport& r) { EXPECT_FALSE(r.failed) << r.error; },
        &journal);
    EXPECT_EQ(journal.Count(), kTree.size());
    return journal.Id();
  }

  std::map<std::string, UndoOutcome> Undo(const std::string& id, bool* all_back = nullptr) {
    const std::optional<convert::JournalRun> run = convert::ReadJournalRun(root(), id);
    EXPECT_TRUE(run.has_value());
    std::map<std::string, UndoOutcome> outcomes;
    const bool back = convert::UndoJournalRun(
        root(), *run, [&](const JournalEntry& entry, const UndoReport& report) {
          outcomes[entry.old_path] = report.outcome;
        });
    if (all_back != nullptr) *all_back = back;
    return outcomes;
  }

  std::string root() const { return state / "undo/"; }

  TempDir site;
  TempDir state;
  std::vector<std::string> files;
};

TEST_F(UndoJournalTest, EveryPageComesBackWithItsNameBytesAndMode) {
  const std::string id = Convert();
  for (const Page& page : kTree) ASSERT_FALSE(platform::IsRegularFile(site / page.name));
  bool all_back = false;
  for (const auto& [path, outcome] : Undo(id, &all_back)) {
    EXPECT_EQ(outcome, UndoOutcome::kRestored) << path;
  }
  EXPECT_TRUE(all_back);
  for (const Page& page : kTree) {
    EXPECT_EQ(ReadFile(site / page.name), page.bytes) << page.name;
    EXPECT_EQ(ModeOf(site / page.name), page.mode) << page.name;
  }
  EXPECT_EQ(platform::SubFolders(site.path()).size(), 0U);
  EXPECT_TRUE(convert::JournalRunIds(root()).empty()) << "an undone run leaves the journal";
}

TEST_F(UndoJournalTest, APageChangedSinceTheRunIsKeptAndReported) {
  const std::string id = Convert();
  const std::string written = ReadFile(site / "index.htm");
  WriteFile(site / "index.htm", "edited by hand\n");
  // A new file under an old name is never overwritten either.
  WriteFile(site / "Old Notes%.htm", "someone else's\n");
  bool all_back = true;
  const auto outcomes = Undo(id, &all_back);
  EXPECT_FALSE(all_back);
  EXPECT_EQ(outcomes.at(site / "Index.HTM"), UndoOutcome::kChanged);
  EXPECT_EQ(outcomes.at(site / "Old Notes%.htm"), UndoOutcome::kFailed);
  EXPECT_EQ(outcomes.at(site / kTree[2].name), UndoOutcome::kRestored);
  EXPECT_EQ(ReadFile(site / "index.htm"), "edited by hand\n");
  EXPECT_EQ(ReadFile(site / "Old Notes%.htm"), "someone else's\n");
  EXPECT_EQ(ReadFile(site / kTree[2].name), kTree[2].bytes);
  ASSERT_EQ(convert::JournalRunIds(root()), std::vector<std::string>{id});

  // Put right by hand, a second undo finishes the run; a page already back
  // counts as back.
  WriteFile(site / "index.htm", written);
  ASSERT_EQ(::unlink((site / "Old Notes%.htm").c_str()), 0);
  const auto second = Undo(id, &all_back);
  EXPECT_TRUE(all_back);
  EXPECT_EQ(second.at(site / "Index.HTM"), UndoOutcome::kRestored);
  EXPECT_EQ(second.at(site / "Old Notes%.htm"), UndoOutcome::kRestored);
  EXPECT_EQ(second.at(site / kTree[2].name), UndoOutcome::kNotReplaced);
  for (const Page& page : kTree) EXPECT_EQ(ReadFile(site / page.name), page.bytes) << page.name;
}

// A run killed between journaling a page and putting it in place, and while
// appending an entry: the undo reads what is whole and leaves the rest.
TEST_F(UndoJournalTest, AKilledRunIsReadUpToWhereItStopped) {
  std::string id;
  {
    convert::UndoJournal journal(root());
    id = journal.Id();
    journal.Record(files[0], site / "index.htm", "never written");
  }
  platform::AppendFile(convert::JournalRunFolder(root(), id) + "manifest").Append("2\t0644\t0123");
  const auto run = convert::ReadJournalRun(root(), id);
  ASSERT_TRUE(run.has_value());
  ASSERT_EQ(run->entries.size(), 1U);
  EXPECT_EQ(run->entries[0].old_path, files[0]);
  EXPECT_EQ(run->entries[0].mode, 0644U);
  bool all_back = false;
  EXPECT_EQ(Undo(id, &all_back).at(files[0]), UndoOutcome::kNotReplaced);
  EXPECT_TRUE(all_back);
  EXPECT_EQ(ReadFile(files[0]), kKoiPage);
}

TEST_F(UndoJournalTest, PruningDropsTheOldestRunsFirstAndKeepsTheNewest) {
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    convert::UndoJournal journal(root());
    journal.Record(files[1], files[1], "x");
    ids.push_back(journal.Id());
  }
  EXPECT_EQ(convert::JournalRunIds(root()),
            std::vector<std::string>(ids.end() - convert::kJournalRuns, ids.end()));
  convert::PruneJournal(root(), convert::kJournalRuns, 1);
  EXPECT_EQ(convert::JournalRunIds(root()), std::vector<std::string>{ids.back()});
}

// A page with a second name may be written through it in place: what the
// journal keeps must be a copy, not one more name of the same file.
TEST(KeepFile, LinksALoneFileAndCopiesOneWithOtherNames) {
  TempDir dir;
  WriteFile(dir / "alone.htm", "alone");
  EXPECT_TRUE(platform::KeepFile(dir / "alone.htm", dir / "kept1"));
  WriteFile(dir / "shared.htm", "shared");
  ::chmod((dir / "shared.htm").c_str(), 0604);
  ASSERT_EQ(::link((dir / "shared.htm").c_str(), (dir / "other.htm").c_str()), 0);
  EXPECT_FALSE(platform::KeepFile(dir / "shared.htm", dir / "kept2"));
  WriteFile(dir / "other.htm", "changed through the other name");
  EXPECT_EQ(ReadFile(dir / "kept2"), "shared");
  EXPECT_EQ(ModeOf(dir / "kept2"), 0604U);
  EXPECT_THROW(platform::KeepFile(dir / "alone.htm", dir / "missing/kept"), platform::FileError);
}

}  // namespace
