// Replacing files in place: atomic, keeping mode and links, never leaving a
// cut-short file or a temporary one behind; renaming without overwriting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::FileError;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A rename as the batch makes it: prepared, then put in place.
void ReplaceRenamed(const std::string& old_path, const std::string& new_path,
                    std::string_view bytes) {
  // When preparing throws, Commit() is never reached; a caller that wraps this in ErrorOf sees the
  // error of either step.
  platform::PrepareReplaceRenamed(old_path, new_path, bytes).Commit();
}

// The mask keeps setuid, setgid and sticky along with the permission bits and drops the file type,
// so 02755 comes back whole where 0777 would lose the setgid bit. stat follows links, so a link
// yields its target's mode.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// lstat examines the entry itself; stat would follow the link and never report one. A missing path
// gives false.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The message of the FileError that call throws, or "" when it throws none.
template <typename Call>
std::string ErrorOf(Call call) {
  // Only FileError is turned into text. An exception of another type passes through and fails the
  // test.
  try {
    call();
  } catch (const FileError& error) {
    return error.what();
  }
  return "";
}

TEST(ReplaceFile, KeepsPermissionBitsOfEachFile) {
  TempDir dir;
  // 02755 adds the setgid bit, which a copy of only the nine permission bits would lose. The file
  // names carry the mode in decimal, so 0600 becomes page384.htm.
  for (mode_t mode : {0600, 0640, 0755, 02755}) {
    const std::string path = dir / ("page" + std::to_string(mode) + ".htm");
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    platform::ReplaceFile(path, "new text");
    EXPECT_EQ(ReadFile(path), "new text");
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
  }
  // Four pages were made, so a fifth entry would be a temporary file left behind.
  EXPECT_EQ(FolderEntries(dir.path()).size(), 4u);
}

TEST(ReplaceFile, WritesThroughASymbolicLinkWhichStaysALink) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  WriteFile(dir / "real/page.htm", "old");
  ASSERT_EQ(::chmod((dir / "real/page.htm").c_str(), 0604), 0);
  // A relative target is resolved from the folder of the link, so writing through link2.htm goes
  // to link.htm and from there to real/page.htm.
  ASSERT_EQ(::symlink("real/page.htm", (dir / "link.htm").c_str()), 0);  // relative
  ASSERT_EQ(::symlink("link.htm", (dir / "link2.htm").c_str()), 0);      // a chain

  platform::ReplaceFile(dir / "link2.htm", "new");
  EXPECT_TRUE(IsLink(dir / "link.htm"));
  EXPECT_TRUE(IsLink(dir / "link2.htm"));
  EXPECT_EQ(ReadFile(dir / "real/page.htm"), "new");
  EXPECT_EQ(ModeOf(dir / "real/page.htm"), 0604u);
  // The exact listing shows that nothing was left beside the real file, in a folder other than the
  // one the caller named.
  EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string>{"page.htm"});
}

TEST(ReplaceFile, PathsThatCannotBeCreatedFailAndLeaveNothing) {
  TempDir dir;
  WriteFile(dir / "plain.htm", "whole");
  ASSERT_EQ(::mkdir((dir / "folder.htm").c_str(), 0755), 0);
  // Three ways for a path to be impossible: its folder is missing, its parent is a plain file, or
  // the path is itself a folder.
  const std::string cases[] = {dir / "missing/page.htm", dir / "plain.htm/page.htm",
                               dir / "folder.htm"};
  for (const std::string& path : cases) {
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFile(path, "x"); }), "Cannot create file " + path);
    // The check made in advance must give the same message as the write, so that a caller can
    // report it before changing anything.
    EXPECT_EQ(ErrorOf([&] { platform::CheckReplaceable(path); }), "Cannot create file " + path);
  }
  EXPECT_EQ(ReadFile(dir / "plain.htm"), "whole");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder.htm", "plain.htm"}));
  EXPECT_EQ(ErrorOf([&] { platform::CheckReplaceable(dir / "plain.htm"); }), "");
  // A name not yet taken also passes the check, and the line after shows that checking does not
  // create it.
  EXPECT_EQ(ErrorOf([&] { platform::CheckReplaceable(dir / "new.htm"); }), "");
  EXPECT_FALSE(platform::Exists(dir / "new.htm"));
}

// A file-size limit makes the write fall short, as a full disk would.
TEST(ReplaceFile, AWriteThatFallsShortLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir / "page.htm";
  WriteFile(path, "the old text");
  std::string message;
  {
    // The limit lives only inside this block, and the message is declared outside it so that it
    // can be examined afterwards. The 100000 bytes are far above the 4096 allowed, so the write
    // cannot complete.
    const testing_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    message = ErrorOf([&] { platform::ReplaceFile(path, std::string(100000, 'x')); });
  }

  EXPECT_EQ(message, "Stream write error");
  EXPECT_EQ(ReadFile(path), "the old text");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"page.htm"});
}

// stat names both a function and a type, so the type needs the word struct. A failed call is
// recorded and leaves the fields zero.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A page with a second hard link: both names see the new text, whether the
// page keeps its name or takes a lower-cased one, and stay one file.
TEST(HardLinks, EveryNameOfThePageSeesTheNewText) {
  struct Case {
    const char* label;
    std::string listed;  // the name the batch writes through
    std::function<void(const std::string&, const std::string&)> write;
    std::string written;  // the listed name afterwards
  };
  TempDir dir;
  // The folder is declared before the table because the paths and the lambdas that capture it by
  // reference depend on it.
  const Case cases[] = {
      {"replaced", dir / "Page.htm",
       [](const std::string& path, const std::string&) { platform::ReplaceFile(path, "new"); },
       dir / "Page.htm"},
      {"renamed", dir / "Page.htm",
       [&](const std::string& path, const std::string& text) {
         ReplaceRenamed(path, dir / "page.htm", text);
       },
       dir / "page.htm"},
      {"through a symbolic link", dir / "Link.htm",
       [&](const std::string& path, const std::string& text) {
         // Only the link takes the new name here; the text has to reach Page.htm behind it, which
         // keeps its own name.
         ReplaceRenamed(path, dir / "link.htm", text);
       },
       dir / "link.htm"},
  };
  for (const Case& c : cases) {
    // Empties the folder so that each case starts from the same three entries. The names are a
    // list already gathered, so removing files does not disturb the loop.
    for (const std::string& name : FolderEntries(dir.path())) {
      std::filesystem::remove(dir / name);
    }
    WriteFile(dir / "Page.htm", "the old text");
    ASSERT_EQ(::chmod((dir / "Page.htm").c_str(), 0640), 0);
    ASSERT_EQ(::link((dir / "Page.htm").c_str(), (dir / "other.htm").c_str()), 0);
    ASSERT_EQ(::symlink("Page.htm", (dir / "Link.htm").c_str()), 0);
    // Taken through other.htm, the name that none of the cases writes through or renames.
    const ino_t inode = StatOf(dir / "other.htm").st_ino;
    c.write(c.listed, "new");
    EXPECT_EQ(ReadFile(c.written), "new") << c.label;
    EXPECT_EQ(ReadFile(dir / "other.htm"), "new") << c.label;
    // An equal inode proves that the text went into the shared file. A new file renamed over the
    // page would leave other.htm alone with the old text.
    EXPECT_EQ(StatOf(c.written).st_ino, inode) << c.label;
    EXPECT_EQ(StatOf(dir / "other.htm").st_nlink, 2u) << c.label;
    EXPECT_EQ(ModeOf(dir / "other.htm"), 0640u) << c.label;
    // The page, its second name and the symbolic link. In the renamed case the link points to a
    // name that is gone, but it still counts as an entry.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 3u) << c.label;  // no temporary file left
  }
}

// Since a page with several names keeps its inode, new bytes go into the shared file itself, and a
// write cut short there would show under both names.
TEST(HardLinks, AWriteThatFallsShortLeavesEveryNameWhole) {
  TempDir dir;
  WriteFile(dir / "page.htm", "the old text");
  ASSERT_EQ(::link((dir / "page.htm").c_str(), (dir / "other.htm").c_str()), 0);
  std::string message;
  {
    const testing_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    message = ErrorOf([&] { platform::ReplaceFile(dir / "page.htm", std::string(100000, 'x')); });
  }
  EXPECT_EQ(message, "Stream write error");
  EXPECT_EQ(ReadFile(dir / "page.htm"), "the old text");
  EXPECT_EQ(ReadFile(dir / "other.htm"), "the old text");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"other.htm", "page.htm"}));
}

TEST(PendingReplace, NothingChangesUntilCommitAndADroppedOneLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "page.htm", "old");
  {
    // Preparing already writes the new text to a temporary file, which is the second entry counted
    // below.
    platform::PendingReplace pending = platform::PrepareReplace(dir / "page.htm", "new");
    EXPECT_EQ(ReadFile(dir / "page.htm"), "old");
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);  // the page and its temporary file
    // The move hands the temporary file to the new object and leaves the old one empty, so at the
    // end of the block only one of them has something to clean up.
    platform::PendingReplace moved = std::move(pending);
    EXPECT_TRUE(pending.Empty());
    EXPECT_FALSE(moved.Empty());
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"page.htm"});
  EXPECT_EQ(ReadFile(dir / "page.htm"), "old");

  platform::PendingReplace pending = platform::PrepareReplace(dir / "page.htm", "new");
  pending.Commit();
  EXPECT_EQ(ReadFile(dir / "page.htm"), "new");
  // Commit() empties the object too, so its destructor has nothing left to remove.
  EXPECT_TRUE(pending.Empty());
}

// Whatever can be known before writing is found before writing, so that the
// final rename does not fail where it could have been foreseen.
TEST(PendingReplace, ANewNameTooLongFailsBeforeAnythingIsWritten) {
  TempDir dir;
  WriteFile(dir / "page.htm", "whole");
  // The name comes to 304 characters, above the 255 bytes that common Linux file systems allow for
  // one name.
  const std::string long_name = dir / (std::string(300, 'a') + ".htm");
  EXPECT_EQ(ErrorOf([&] { platform::PrepareReplaceRenamed(dir / "page.htm", long_name, "x"); }),
            "Cannot create file " + long_name);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"page.htm"});
}

TEST(ReplaceRenamed, MovesTheTextToTheNewNameKeepingTheMode) {
  TempDir dir;
  WriteFile(dir / "Page.HTM", "old");
  ASSERT_EQ(::chmod((dir / "Page.HTM").c_str(), 0640), 0);
  // The two names differ only in case, so on a file system that tells case apart this is a move to
  // a new entry, after which the old one must be gone.
  ReplaceRenamed(dir / "Page.HTM", dir / "page.htm", "new");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"page.htm"});
  EXPECT_EQ(ReadFile(dir / "page.htm"), "new");
  EXPECT_EQ(ModeOf(dir / "page.htm"), 0640u);
}

TEST(ReplaceRenamed, NeverOverwritesADifferentFile) {
  TempDir dir;
  WriteFile(dir / "Page.htm", "mine");
  // Needs a file system that tells case apart; elsewhere this would write to the same file as the
  // line before.
  WriteFile(dir / "page.htm", "someone else's");
  const std::string expected =
      "Cannot create file " + (dir / "page.htm") + ": a different file has that name";
  EXPECT_EQ(ErrorOf([&] { ReplaceRenamed(dir / "Page.htm", dir / "page.htm", "x"); }), expected);
  // The check in advance finds the clash with the same words, without any text to write.
  EXPECT_EQ(ErrorOf([&] { platform::CheckRenamable(dir / "Page.htm", dir / "page.htm"); }),
            expected);
  EXPECT_EQ(ReadFile(dir / "Page.htm"), "mine");
  EXPECT_EQ(ReadFile(dir / "page.htm"), "someone else's");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"Page.htm", "page.htm"}));
}

TEST(ReplaceRenamed, ALinkIsRenamedAndItsFileReplaced) {
  TempDir dir;
  WriteFile(dir / "target.htm", "old");
  // The target is relative, so the link still leads to it after the rename because it stays in the
  // same folder.
  ASSERT_EQ(::symlink("target.htm", (dir / "Link.HTM").c_str()), 0);
  ReplaceRenamed(dir / "Link.HTM", dir / "link.htm", "new");
  EXPECT_TRUE(IsLink(dir / "link.htm"));
  EXPECT_FALSE(platform::Exists(dir / "Link.HTM"));
  EXPECT_EQ(ReadFile(dir / "target.htm"), "new");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"link.htm", "target.htm"}));
}

// Two spellings of one entry, as on a file system that ignores case.
TEST(ReplaceRenamed, TheSameEntryUnderAnotherSpellingIsReplaced) {
  TempDir dir;
  WriteFile(dir / "page.htm", "old");
  // dir.path() must end in a slash for this to work: the result then has a ./ step inside and
  // names the same entry by a different string. Comparing strings alone would take it for another
  // file and refuse it as in NeverOverwritesADifferentFile.
  ReplaceRenamed(dir / "page.htm", dir.path() + "./page.htm", "new");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"page.htm"});
  EXPECT_EQ(ReadFile(dir / "page.htm"), "new");
}

TEST(ReplaceRenamed, ANewNameThatCannotBeCreatedFails) {
  TempDir dir;
  WriteFile(dir / "Page.htm", "whole");
  ASSERT_EQ(::mkdir((dir / "page.htm").c_str(), 0755), 0);
  // With a file inside, the folder cannot be replaced by a rename or removed as an empty one.
  WriteFile(dir / "page.htm/inside", "");
  const std::string path = dir / "page.htm";
  // rfind from position 0 returns either 0 or npos, so only the start of the message is checked
  // and any reason after the path is left open.
  EXPECT_NE(ErrorOf([&] {
              ReplaceRenamed(dir / "Page.htm", path, "x");
            }).rfind("Cannot create file " + path, 0),
            std::string::npos);
  EXPECT_EQ(ReadFile(dir / "Page.htm"), "whole");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"Page.htm", "page.htm"}));

  // Here the new name's folder does not exist, and the message must end with the path.
  EXPECT_EQ(ErrorOf([&] { ReplaceRenamed(dir / "Page.htm", dir / "missing/page.htm", "x"); }),
            "Cannot create file " + (dir / "missing/page.htm"));
  EXPECT_EQ(ReadFile(dir / "Page.htm"), "whole");
}

}  // namespace
