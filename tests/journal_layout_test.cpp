// Where a run keeps its old pages and what its manifest tells of their size:
// kept files spread over sub-folders, the size at the end of a settled run so
// that pruning need not look at every file, and journals of the older layout
// (every kept file in the run's folder, no size told) still listed, settled,
// undone and pruned; the entries read back whole from their packed form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "convert/journal/content_hash.h"
#include "convert/journal/manifest.h"
#include "convert/journal/undo_journal.h"
#include "convert/journal/undo_run.h"
#include "platform/file_io.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::ContentHash;
using convert::JournalEntry;
using convert::KeptLayout;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kToken[] = "0123456789abcdef";
const convert::JournalLimits kNoGrace{convert::kJournalRuns, convert::kJournalBytes, -1};

std::uint64_t DiskBytes(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

class JournalLayoutTest : public ::testing::Test {
 protected:
  std::string root() const { return state / "undo/"; }
  std::string RunFolder(const std::string& id) const { return root() + id + "/"; }

  // A page that holds now what a run wrote over its old bytes.
  JournalEntry Page(const std::string& name, const std::string& old_bytes,
                    const std::string& new_bytes, int kept) {
    WriteFile(site / name, new_bytes);
    JournalEntry entry;
    entry.kept = std::to_string(kept);
    entry.mode = 0644;
    entry.old_hash = ContentHash(old_bytes);
    entry.new_hash = ContentHash(new_bytes);
    entry.old_path = entry.new_path = site / name;
    return entry;
  }

  // A run as the older program wrote it: the header of its layout, its kept
  // files in the run's folder itself, an end line that tells no size. done
  // false leaves the last page begun, as a kill leaves it.
  void PlantFlatRun(const std::string& id, const std::vector<JournalEntry>& entries,
                    const std::vector<std::string>& kept, bool done = true) {
    std::filesystem::create_directories(RunFolder(id));
    ::chmod(root().c_str(), 0700);
    std::string manifest = convert::HeaderLine(id, 1, kToken, KeptLayout::kFlat);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      manifest += convert::BegunLine(kToken, entries[i]);
      if (done || i + 1 < entries.size()) {
        manifest += convert::StepLine(kToken, convert::PageStep::kDone, entries[i].kept);
      }
      WriteFile(RunFolder(id) + entries[i].kept, kept[i]);
    }
    if (done) manifest += convert::EndLine(kToken);
    WriteFile(RunFolder(id) + "manifest", manifest);
  }

  std::string LastLine(const std::string& id) const {
    std::string manifest = ReadFile(RunFolder(id) + "manifest");
    manifest.pop_back();
    return manifest.substr(manifest.rfind('\n') + 1) + '\n';
  }

  TempDir site;
  TempDir state;
};

// Pages of a run go to a sub-folder for each 256 numbers in a row, and the
// end of the run tells what they took on disk.
TEST_F(JournalLayoutTest, KeptFilesAreSpreadAndTheirSizeIsToldAtTheEnd) {
  constexpr int kPages = 300;
  std::vector<std::string> files;
  for (int i = 0; i < kPages; ++i) {
    files.push_back(site / ("p" + std::to_string(i) + ".htm"));
    WriteFile(files.back(),
              "<p>" + std::string(static_cast<std::size_t>(i % 20) * 900, 'x') + "\n");
  }
  std::string id;
  {
    convert::UndoJournal journal(root(), {}, {}, platform::Durability::kUnflushed);
    id = journal.Id();
    const convert::RunOptions settings{.target = convert::Charset::kUtf8};
    convert::RecodeFiles(
        files, settings, 4, {},
        [](std::size_t, const convert::FileReport& r) { EXPECT_FALSE(r.failed) << r.error; },
        &journal);
    ASSERT_EQ(journal.Count(), files.size());
  }
  std::uint64_t bytes = 0;
  for (int n = 1; n <= kPages; ++n) {
    const std::string kept = RunFolder(id) + (n <= 256 ? "k0/" : "k1/") + std::to_string(n);
    ASSERT_TRUE(platform::IsRegularFile(kept)) << kept;
    bytes += DiskBytes(kept);
  }
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(RunFolder(id))) {
    names.push_back(file.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"k0", "k1", "manifest"}));
  const std::optional<convert::JournalRun> run = convert::ReadJournalRun(root(), id);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->layout, KeptLayout::kSpread);
  EXPECT_TRUE(run->ended);
  EXPECT_EQ(run->kept_bytes, bytes);
  EXPECT_EQ(LastLine(id), convert::EndLine(run->token, bytes));
}

// Pruning goes by the size a settled run tells, and measures a run that tells
// none or one that is no size.
TEST_F(JournalLayoutTest, PruningTakesTheToldSizeAndMeasuresWhenThereIsNone) {
  struct Case {
    const char* name;
    std::string end;  // the run's last line, after its one page
    bool pruned;      // by a limit of 1 GiB: only the told size is beyond it
  };
  const std::vector<Case> cases = {
      {"a size told beyond the limit", convert::EndLine(kToken, std::uint64_t{2} << 30), true},
      {"no size told", convert::EndLine(kToken), false},
      {"a size of more digits than any size has", convert::EndLine(kToken, 9999999999999999ULL),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old_id = "20200101-000000-01";
    std::filesystem::create_directories(RunFolder(old_id) + "k0");
    ::chmod(root().c_str(), 0700);
    const JournalEntry entry = Page("a.htm", "<p>old\n", "<p>new\n", 1);
    WriteFile(RunFolder(old_id) + "k0/1", "<p>old\n");
    WriteFile(RunFolder(old_id) + "manifest",
              convert::HeaderLine(old_id, 1, kToken) + convert::BegunLine(kToken, entry) +
                  convert::StepLine(kToken, convert::PageStep::kDone, "1") + c.end);
    std::filesystem::create_directories(RunFolder("20200101-000000-02"));
    WriteFile(RunFolder("20200101-000000-02") + "manifest",
              convert::HeaderLine("20200101-000000-02", 2, kToken) + convert::EndLine(kToken, 0));
    convert::PruneJournal(root(), kNoGrace);
    EXPECT_EQ(std::filesystem::exists(RunFolder(old_id)), !c.pruned);
    std::filesystem::remove_all(root());
  }
}

// A run's entries are held packed: each reads back whole, field by field,
// whatever its folder, name, hashes and number (one far beyond the others).
TEST(JournalEntries, EachEntryReadsBackAsItWasWritten) {
  const auto entry = [](const char* kept, const char* old_path, const char* new_path,
                        const char* bytes, bool in_place, bool folder) {
    JournalEntry made;
    made.kept = kept;
    made.old_path = old_path;
    made.new_path = new_path;
    made.folder = folder;
    if (!folder) {
      made.mode = in_place ? 0600 : 0644;
      made.old_hash = ContentHash(std::string("old ") + bytes);
      made.new_hash = ContentHash(std::string("new ") + bytes);
      made.in_place = in_place;
    }
    return made;
  };
  const std::vector<JournalEntry> written = {
      entry("1", "/site/Index.HTM", "/site/index.htm", "a", false, false),
      entry("3", "/site/b.htm", "/site/b.htm", "b", true, false),
      entry("2", "/site/Docs", "/site/docs", "", false, true),
      entry("4", "/site/docs/c%20d.htm", "/site/docs/c%20d.htm", "c", false, false),
      entry("999999999999", "/other/e.htm", "/other/e.htm", "e", false, false),
  };
  std::string manifest = convert::HeaderLine("run", 1, kToken);
  for (const JournalEntry& e : written) {
    manifest += e.folder ? convert::FolderLine(kToken, e) : convert::BegunLine(kToken, e);
  }
  manifest += convert::StepLine(kToken, convert::PageStep::kDone, "3") +
              convert::StepLine(kToken, convert::PageStep::kBack, "999999999999") +
              convert::StepLine(kToken, convert::PageStep::kDone, "5");
  const std::optional<convert::JournalRun> run = convert::ParseManifest("run", manifest);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->problems, std::vector<std::string>{"line 9: not a page of this run"});
  ASSERT_EQ(run->entries.size(), written.size());
  const std::vector<convert::PageStep> steps = {
      convert::PageStep::kBegun, convert::PageStep::kDone, convert::PageStep::kBegun,
      convert::PageStep::kBegun, convert::PageStep::kBack};
  for (std::size_t i = 0; i < written.size(); ++i) {
    const JournalEntry read = run->entries[i];
    EXPECT_EQ(read.kept, written[i].kept);
    EXPECT_EQ(read.mode, written[i].mode) << i;
    EXPECT_EQ(read.old_hash, written[i].old_hash) << i;
    EXPECT_EQ(read.new_hash, written[i].new_hash) << i;
    EXPECT_EQ(read.in_place, written[i].in_place) << i;
    EXPECT_EQ(read.old_path, written[i].old_path) << i;
    EXPECT_EQ(read.new_path, written[i].new_path) << i;
    EXPECT_EQ(read.folder, written[i].folder) << i;
    EXPECT_EQ(read.step, steps[i]) << i;
  }
}

TEST_F(JournalLayoutTest, AJournalOfTheOlderLayoutIsListedUndoneSettledAndPruned) {
  // Undone: its page comes back and the run leaves the journal.
  const JournalEntry undone = Page("undone.htm", "<p>old one\n", "<p>new one\n", 1);
  PlantFlatRun("20200101-000000-01", {undone}, {"<p>old one\n"});
  const std::optional<convert::JournalRun> listed =
      convert::ReadJournalRun(root(), "20200101-000000-01");
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->layout, KeptLayout::kFlat);
  EXPECT_TRUE(listed->ended);
  EXPECT_FALSE(listed->kept_bytes.has_value());
  ASSERT_EQ(listed->entries.size(), 1U);
  std::string why;
  std::optional<convert::OpenRun> open = convert::OpenJournalRun(root(), "20200101-000000-01", why);
  ASSERT_TRUE(open.has_value()) << why;
  convert::UndoLeft left;
  std::vector<convert::UndoOutcome> outcomes;
  EXPECT_TRUE(convert::UndoJournalRun(
      *open,
      [&](const JournalEntry&, const convert::UndoReport& report) {
        outcomes.push_back(report.outcome);
      },
      left));
  EXPECT_EQ(outcomes, std::vector<convert::UndoOutcome>{convert::UndoOutcome::kRestored});
  EXPECT_EQ(ReadFile(undone.old_path), "<p>old one\n");
  open.reset();
  EXPECT_FALSE(std::filesystem::exists(RunFolder("20200101-000000-01")));

  // Settled after a kill: the page is put back, the run ends as the older
  // layout ends, telling no size.
  const JournalEntry cut = Page("cut.htm", "<p>old two\n", "<p>new two\n", 1);
  PlantFlatRun("20200101-000000-02", {cut}, {"<p>old two\n"}, false);
  convert::SettleJournal(root(), {});
  EXPECT_EQ(ReadFile(cut.old_path), "<p>old two\n");
  EXPECT_EQ(LastLine("20200101-000000-02"), convert::EndLine(kToken));

  // Pruned by its measured size: 64 KiB kept against a limit of 16 KiB.
  const std::string big(64 << 10, 'x');
  PlantFlatRun("20200101-000000-03", {Page("big.htm", big, "<p>small\n", 1)}, {big});
  PlantFlatRun("20200101-000000-04", {Page("last.htm", "<p>a\n", "<p>b\n", 1)}, {"<p>a\n"});
  convert::PruneJournal(root(), {convert::kJournalRuns, 16 << 10, -1});
  EXPECT_FALSE(std::filesystem::exists(RunFolder("20200101-000000-02")));
  EXPECT_FALSE(std::filesystem::exists(RunFolder("20200101-000000-03")));
  EXPECT_TRUE(std::filesystem::exists(RunFolder("20200101-000000-04"))) << "the newest stays";
}

}  // namespace
