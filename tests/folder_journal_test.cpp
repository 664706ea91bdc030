// Folders renamed through the undo journal: a rename noted as begun is put
// back by whoever opens the journal after a kill, wherever the kill landed,
// and a finished run takes its folders back, the last renamed first.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "convert/journal/manifest.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "platform/file_io.h"
#include "platform/folder_rename.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class FolderJournal : public ::testing::Test {
 protected:
  FolderJournal() {
    ::mkdir((site / "Old").c_str(), 0755);
    ::mkdir((site / "Old/Inner").c_str(), 0755);
    WriteFile(site / "Old/Inner/page.htm", "page");
  }

  TempDir state;
  TempDir site;
  std::string root = state / "undo/";
};

TEST_F(FolderJournal, AKillAtEitherSideOfTheRenameIsSettledBack) {
  ::mkdir(root.c_str(), 0700);
  for (const bool renamed : {false, true}) {
    {
      convert::UndoJournal journal(root);
      // The journal is dropped without Done: as if killed right before or after the rename.
      journal.BeginFolder(site / "Old", site / "New");
      if (renamed) {
        ASSERT_EQ(platform::RenameFolder(site / "Old", site / "New"), 0);
      }
    }
    convert::SettleJournal(root, {});
    EXPECT_EQ(ReadFile(site / "Old/Inner/page.htm"), "page") << renamed;
    EXPECT_FALSE(platform::Exists(site / "New")) << renamed;
  }
}

TEST_F(FolderJournal, AnUndoTakesTheFoldersBackTheLastFirst) {
  ::mkdir(root.c_str(), 0700);
  std::string id;
  {
    convert::UndoJournal journal(root);
    id = journal.Id();
    // The deeper folder first, while the one above keeps its name.
    for (const auto& [from, to] : {std::pair{site / "Old/Inner", site / "Old/Inside"},
                                   std::pair{site / "Old", site / "New"}}) {
      const std::string ticket = journal.BeginFolder(from, to);
      ASSERT_EQ(platform::RenameFolder(from, to), 0);
      journal.Done(ticket);
    }
  }
  ASSERT_EQ(ReadFile(site / "New/Inside/page.htm"), "page");
  // Something took the old name since: the folder is never put over it.
  ::mkdir((site / "Old").c_str(), 0755);
  std::string why;
  {
    auto open = convert::OpenJournalRun(root, id, why);
    ASSERT_TRUE(open) << why;
    convert::UndoLeft left;
    int failed = 0;
    EXPECT_FALSE(convert::UndoJournalRun(
        *open,
        [&](const convert::JournalEntry&, const convert::UndoReport& report) {
          failed += report.outcome == convert::UndoOutcome::kFailed;
        },
        left));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ReadFile(site / "New/Inside/page.htm"), "page");
  }
  ::rmdir((site / "Old").c_str());
  auto open = convert::OpenJournalRun(root, id, why);
  ASSERT_TRUE(open) << why;
  convert::UndoLeft left;
  EXPECT_TRUE(convert::UndoJournalRun(
      *open, [](const convert::JournalEntry&, const convert::UndoReport&) {}, left));
  EXPECT_EQ(ReadFile(site / "Old/Inner/page.htm"), "page");
  EXPECT_FALSE(platform::Exists(site / "New"));
  EXPECT_TRUE(convert::JournalRunIds(root).empty());
}

TEST(FolderManifest, OnlyAPlainPathFromTheRootIsRenamedBack) {
  const std::string token = "0123456789abcdef";
  std::string manifest = convert::HeaderLine("run", 1, token);
  const std::pair<std::string, std::string> moves[] = {
      {"/site/Old", "/site/New"},       // the one that stands
      {"site/Old", "site/New"},         // not from the root
      {"/site/Old/../etc", "/site/x"},  // a ".." in it
      {"/site/Same", "/site/Same"},     // no rename at all
  };
  int kept = 0;
  for (const auto& [from, to] : moves) {
    convert::JournalEntry entry;
    entry.kept = std::to_string(++kept);
    entry.old_path = from;
    entry.new_path = to;
    manifest += convert::FolderLine(token, entry);
  }
  const std::optional<convert::JournalRun> run = convert::ParseManifest("run", manifest);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->entries.size(), 1u);
  EXPECT_TRUE(run->entries[0].folder);
  EXPECT_EQ(run->entries[0].new_path, "/site/New");
  EXPECT_EQ(run->problems.size(), 3u);
}

}  // namespace
