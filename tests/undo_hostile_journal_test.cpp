// tarvolin-recode --undo over a journal it did not write, or one tampered
// with: it writes nothing outside the run's pages, deletes no kept file,
// exits 1 and names the problem. Each case on a journal of the layout runs
// write now (kept files in sub-folders) and of the older one, which users'
// disks still hold.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/journal/content_hash.h"
#include "convert/journal/manifest.h"
#include "platform/file_io.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::ContentHash;
using convert::JournalEntry;
using testing_support::ReadFile;
using testing_support::RecodeEnd;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::WriteFile;

// Names the run's folder and also goes into the manifest header, so the two agree.
constexpr char kRun[] = "20260101-000000-01";
// Each manifest line the helpers write carries this token, from the header to the end line.
constexpr char kToken[] = "0123456789abcdef";
const std::string kOld = "<p>old\r\n";
const std::string kNew = "<p>new\r\n";

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// set-uid, set-gid and sticky bits, which lets a test see that they are gone.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class HostileJournal : public ::testing::TestWithParam<convert::KeptLayout> {
 protected:
  // The members are declared last in the class but are built before this body runs, so state and
  // site exist here. The folders are made one by one because mkdir creates only the last part of a
  // path.
  HostileJournal() {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    ::mkdir((state / "tarvolin").c_str(), 0700);
    ::mkdir(root().c_str(), 0700);
    // The page holds what the run wrote, so an undo has no reason of its own to pass over it.
    WriteFile(site / "page.htm", kNew);
    WriteFile(site / "secret", "the user's secret\n");
    ::chmod((site / "secret").c_str(), 0600);
  }

  // Ends in a slash, as run() does. A test that puts a link in place of the run's folder joins
  // root() and kRun itself, without the slash.
  std::string root() const { return state / "tarvolin/undo/"; }
  std::string run() const { return root() + kRun + "/"; }
  bool Spread() const { return GetParam() == convert::KeptLayout::kSpread; }
  // Where the run's kept file of that number stands.
  std::string Kept(const std::string& name) const {
    if (!Spread()) return run() + name;
    // Numbers start at 1 and 256 files share a folder: 1 to 256 go to k0, 257 to k1. The folder is
    // created as a side effect, so the run's folder must exist first and a test that wants k0 to
    // be a link must not call this before making it.
    const std::string folder = "k" + std::to_string((std::stoi(name) - 1) / 256);
    ::mkdir((run() + folder).c_str(), 0700);
    return run() + folder + "/" + name;
  }

  // The entry of a run that wrote kNew over kOld at page.htm.
  JournalEntry Entry(const std::string& kept = "1") const {
    JournalEntry entry;
    entry.kept = kept;
    entry.mode = 0644;
    entry.old_hash = ContentHash(kOld);
    entry.new_hash = ContentHash(kNew);
    // Old and new path are the same: the run rewrote the page in place.
    entry.old_path = site / "page.htm";
    entry.new_path = entry.old_path;
    return entry;
  }

  // Writes a run folder whose manifest checks, with the old bytes kept.
  void Plant(const std::vector<std::string>& lines, bool keep = true) {
    ::mkdir(run().c_str(), 0700);
    // The header records the layout under test, so the undo looks for kept files where Kept() puts
    // them. With keep false, Kept() is not called and a test can put something else there.
    std::string manifest = convert::HeaderLine(kRun, 1767225600, kToken, GetParam());
    for (const std::string& line : lines) manifest += line;
    WriteFile(run() + "manifest", manifest + convert::EndLine(kToken));
    if (keep) WriteFile(Kept("1"), kOld);
  }

  // A finished page takes two records, begun and done. BegunLine alone describes a page the run
  // started but did not record as finished.
  std::string Done(const JournalEntry& entry) const {
    return convert::BegunLine(kToken, entry) +
           convert::StepLine(kToken, convert::PageStep::kDone, entry.kept);
  }

  // Runs in the site folder, so a bare --undo there covers the planted page. Anything in more
  // follows --undo, such as a run id.
  RecodeEnd Undo(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--undo"};
    args.insert(args.end(), more.begin(), more.end());
    return RunRecode(site.path(), args);
  }

  TempDir state;
  TempDir site;
};

// Shows that a planted journal is accepted when nothing is wrong with it; otherwise the refusals
// in the other tests could come from a malformed manifest. The mode 04755 must come back as 0755.
TEST_P(HostileJournal, AnHonestPlantedRunIsUndoneItsModeBitsOnly) {
  JournalEntry entry = Entry();
  entry.mode = 04755;  // set-uid asked for
  Plant({Done(entry)});
  const RecodeEnd end = Undo();
  EXPECT_EQ(end.status, 0) << end.out << end.err;
  EXPECT_EQ(ReadFile(site / "page.htm"), kOld);
  EXPECT_EQ(ModeOf(site / "page.htm"), 0755U);
}

TEST_P(HostileJournal, AStateFolderOthersCanWriteIsRefused) {
  Plant({Done(Entry())});
  ASSERT_EQ(::chmod(root().c_str(), 0777), 0);
  // Listing runs and starting a new conversion must refuse as well, not just the undo.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--undo"}, {"--list-runs"}, {"--to", "koi8-r", "page.htm"}}) {
    const RecodeEnd end = RunRecode(site.path(), args);
    EXPECT_EQ(end.status, 1) << args[0];
    EXPECT_NE(end.err.find(root() + ": writable by others (mode 0777)"), std::string::npos)
        << end.err;
  }
  EXPECT_EQ(ReadFile(site / "page.htm"), kNew);
  EXPECT_EQ(ReadFile(Kept("1")), kOld);
  if (::geteuid() != 0) return;  // only root can give the folder away
  // Restores the mode first, so that the refusal which follows can come only from the owner. The
  // folder given away is the parent, which shows that the check reaches above root().
  ASSERT_EQ(::chmod(root().c_str(), 0700), 0);
  ASSERT_EQ(::chown((state / "tarvolin").c_str(), 65534, 65534), 0);
  const RecodeEnd end = Undo();
  EXPECT_EQ(end.status, 1);
  EXPECT_NE(end.err.find(state / "tarvolin/: owned by user 65534"), std::string::npos) << end.err;
  EXPECT_EQ(ReadFile(site / "page.htm"), kNew);
}

TEST_P(HostileJournal, ARunThatIsALinkToAnotherFolderIsNotFollowed) {
  TempDir elsewhere;
  // The folder behind the link looks like a run, with a header naming kRun, so it is the link that
  // must rule it out.
  WriteFile(elsewhere / "manifest", convert::HeaderLine(kRun, 1, kToken));
  WriteFile(elsewhere / "1", "a file of the user's\n");
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (root() + kRun).c_str()), 0);
  // Asked for by id and by bare --undo, which report the absence in different words.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kRun}, std::vector<std::string>{}}) {
    const RecodeEnd end = Undo(args);
    EXPECT_EQ(end.status, 1);
    EXPECT_NE(end.err.find(args.empty() ? "no run to undo" : "no run '"), std::string::npos)
        << end.err;
  }
  EXPECT_EQ(ReadFile(elsewhere / "1"), "a file of the user's\n");
  EXPECT_TRUE(platform::IsRegularFile(elsewhere / "manifest"));
}

TEST_P(HostileJournal, AKeptFileThatIsALinkIsNotFollowed) {
  Plant({Done(Entry())}, false);
  // Plant() was told to keep nothing, so the name is free for the link.
  ASSERT_EQ(::symlink((site / "secret").c_str(), Kept("1").c_str()), 0);
  const RecodeEnd end = Undo();
  EXPECT_EQ(end.status, 1);
  EXPECT_NE(end.err.find(Kept("1") + ": not the file the run kept"), std::string::npos) << end.err;
  EXPECT_EQ(ReadFile(site / "page.htm"), kNew);
  // A link's own mode is 0777 on Linux, while the file it points to has 0600, so this tells the
  // link from a regular file put in its place.
  EXPECT_EQ(ModeOf(Kept("1")), 0777U) << "the link stays where it is";
  EXPECT_EQ(ReadFile(site / "secret"), "the user's secret\n");
}

// The older layout has no sub-folders.
class SpreadJournal : public HostileJournal {};

TEST_P(SpreadJournal, AKeptFilesFolderThatIsALinkIsNotFollowed) {
  Plant({Done(Entry())}, false);
  TempDir elsewhere;
  // Holds exactly the bytes the run would have kept, so a check of the content alone would accept
  // it; the refusal has to come from the linked folder.
  WriteFile(elsewhere / "1", kOld);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (run() + "k0").c_str()), 0);
  const RecodeEnd end = Undo();
  EXPECT_EQ(end.status, 1);
  // Two complaints are expected: one for the kept file reached through k0, one for k0 itself.
  EXPECT_NE(end.err.find(run() + "k0/1: not the file the run kept"), std::string::npos) << end.err;
  EXPECT_NE(end.err.find(run() + "k0: not a file this run kept"), std::string::npos) << end.err;
  EXPECT_EQ(ReadFile(site / "page.htm"), kNew);
  EXPECT_EQ(ReadFile(elsewhere / "1"), kOld) << "nothing is taken from where the link leads";
  EXPECT_TRUE(platform::IsRegularFile(run() + "manifest"));
}

TEST_P(HostileJournal, APageIsWrittenOnlyAtAnAbsolutePathHoldingWhatTheRunWrote) {
  WriteFile(site / "other.htm", "someone's page\n");
  JournalEntry relative = Entry("2");
  // The undo runs in the site folder, where this name leads to a real page.
  relative.old_path = relative.new_path = "other.htm";  // would resolve in the current folder
  JournalEntry stranger = Entry("3");
  stranger.old_path = stranger.new_path = site / "other.htm";
  Plant({convert::BegunLine(kToken, relative), Done(stranger)});
  WriteFile(Kept("2"), kOld);
  WriteFile(Kept("3"), kOld);
  const RecodeEnd end = Undo();
  EXPECT_EQ(end.status, 1);
  EXPECT_NE(end.err.find("manifest line 2: not a page of this run"), std::string::npos) << end.err;
  EXPECT_NE(end.out.find("changed " + site / "other.htm"), std::string::npos) << end.out;
  EXPECT_EQ(ReadFile(site / "other.htm"), "someone's page\n");
  EXPECT_EQ(ReadFile(site / "page.htm"), kNew);
  // Kept files stay after a refusal, even number 1, which no manifest line mentions here.
  for (const char* kept : {"1", "2", "3"}) EXPECT_EQ(ReadFile(Kept(kept)), kOld) << kept;
}

TEST_P(HostileJournal, AKeptFileThatIsNotWhatTheRunKeptIsNotPutBack) {
  Plant({Done(Entry())});
  WriteFile(Kept("1"), "planted\n");
  const RecodeEnd end = Undo();
  EXPECT_EQ(end.status, 1);
  const std::size_t told = end.err.find("not the file the run kept");
  EXPECT_NE(told, std::string::npos) << end.err;
  // Searching again from just past the first match proves that the message appears once only.
  EXPECT_EQ(end.err.find("not the file the run kept", told + 1), std::string::npos)
      << "told once: " << end.err;
  // The page still holds what the run wrote, so it counts as failed and not as changed.
  EXPECT_NE(end.out.find(": 0 restored, 0 changed since the run, 1 failed;"), std::string::npos)
      << end.out;
  EXPECT_EQ(ReadFile(site / "page.htm"), kNew);
  EXPECT_EQ(ReadFile(Kept("1")), "planted\n");
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostileJournal,
                         testing::Values(convert::KeptLayout::kSpread, convert::KeptLayout::kFlat),
                         [](const testing::TestParamInfo<convert::KeptLayout>& layout) {
                           // Becomes the last part of the test name, which may hold only letters,
                           // digits and underscores.
                           return layout.param == convert::KeptLayout::kSpread ? "Spread" : "Flat";
                         });
// SpreadJournal inherits the fixture but not the tests of HostileJournal, so only its own test
// runs here, for the one layout that has sub-folders.
INSTANTIATE_TEST_SUITE_P(Layouts, SpreadJournal, testing::Values(convert::KeptLayout::kSpread));

}  // namespace
