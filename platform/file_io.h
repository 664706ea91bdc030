// Reading and replacing whole files. Paths are native byte strings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_file.h"

namespace platform {

// True when path names a regular file, links followed. Folders, devices, pipes,
// sockets and broken links are no files.
bool IsRegularFile(const std::string& path);

// True when something (of any kind, a broken link included) stands at path.
bool Exists(const std::string& path);

// Reads the whole file. Throws FileError "Cannot open file %s" when it cannot be
// opened or read, and "Text exceeds memo capacity" when it is longer than limit.
std::string ReadWholeFile(const std::string& path, std::size_t limit);

// The same, or nothing when no regular file stands at path (links followed):
// a missing name, a folder, a device, a pipe, a socket. One call fewer than
// asking first. The bytes are read into room when it is given (the buffer of
// an earlier page, its contents overwritten), so that reading page after page
// fills no fresh memory first.
// With held, the file stays open there, as it stood before it was read, for
// the replacement to check.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit,
                                           std::string room = {}, HeldFile* held = nullptr);

// Whether a replacement waits for the disk. kFlushed (the default): the new
// file's bytes are on disk before it takes the name, and the folder's entry
// after, so a power cut leaves the old file or the new one. kUnflushed leaves
// both to the system: a kill still cuts nothing, a power cut may.
enum class Durability { kFlushed, kUnflushed };

// The new text of a file, complete in a temporary file beside it and waiting
// to be put in place. Dropped without Commit, it removes the temporary file and
// the file stays as it was.
class PendingReplace {
 public:
  // What the Prepare functions below set up for Commit.
  struct Plan {
    std::string temp;           // the new text, until committed
    std::string target;         // the file that takes the new text
    std::string reported_path;  // the path errors name
    // The file has further hard links: its text is rewritten where it stands,
    // so that every name sees it, instead of a new file renamed over it.
    bool in_place = false;
    // Afterwards: the name that moves to new_path. Empty for none.
    std::string old_path;
    std::string new_path;
    // The temporary file itself moves to new_path, old_path then removed.
    bool temp_takes_new_name = false;
    Durability durability = Durability::kFlushed;
    int temp_lock = -1;  // the temporary file, open and locked until it is done
  };

  PendingReplace() = default;
  explicit PendingReplace(Plan plan) : plan_(std::move(plan)) {}
  PendingReplace(PendingReplace&& other) noexcept;
  PendingReplace& operator=(PendingReplace&& other) noexcept;
  ~PendingReplace();

  // Puts the new text in place, so the file is whole before and after: by a
  // rename, or for a file with several hard links by rewriting it where it
  // stands, its old text put back when that write fails. Flushed, the
  // rewrite is on disk, or the rename in its folder, before it returns.
  // Throws "Cannot create file %s", "Stream write error" or the
  // different-file message of PrepareReplaceRenamed, and removes the
  // temporary file; an old name that cannot be removed after the file took
  // its new one throws "Cannot create file OLD: the old name could not be
  // removed", both names then holding the new text.
  void Commit();
  // The same, its last folder flushes left to the caller: the folders whose
  // entries must reach the disk are added to folders, so a group of files
  // shares one flush of each (FlushFolderEntries). Nothing is added unflushed.
  void Commit(std::vector<std::string>& folders);
  bool Empty() const { return plan_.temp.empty(); }
  // The file keeps its identity and is rewritten where it stands, so a kill
  // during Commit could leave it cut: the caller keeps its old text first.
  bool InPlace() const { return plan_.in_place; }

 private:
  void Abandon();
  void CommitTo(std::vector<std::string>* folders);
  Plan plan_;
};

// Puts the folder's entries (the names Commit gave, its renames) on disk.
// Throws "Stream write error" with the reason.
void FlushFolderEntries(const std::string& folder);

// Writes the new text of the file at path to its temporary file. The new file
// keeps the old one's permission bits; a symbolic link stays a link and the
// file it points to takes the text. Throws "Cannot create file %s" when the
// target cannot be written and "Stream write error" when the write falls
// short; the old file is whole either way and no temporary file is left.
PendingReplace PrepareReplace(const std::string& path, std::string_view bytes,
                              Durability durability = Durability::kFlushed);

// The same, the file to end up under new_path and old_path to be gone (the old
// file's mode and owner kept). A different file already under new_path is
// never overwritten: that throws "Cannot create file %s: a different file has
// that name". A symbolic link keeps pointing where it did: its file takes the
// text and the link itself is renamed; a file with several hard links takes
// the text in place and this one name moves. When both names are one entry (a
// file system that ignores case), the file is simply replaced under new_path.
PendingReplace PrepareReplaceRenamed(const std::string& old_path, const std::string& new_path,
                                     std::string_view bytes,
                                     Durability durability = Durability::kFlushed);

// PrepareReplace and Commit at once: the file at path holds bytes, replaced
// atomically.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 Durability durability = Durability::kFlushed);

// A file of the program's own (a state file): the name itself takes the bytes,
// by a rename, flushed. Unlike a page, a link planted under the name is
// replaced, never followed, and a second name of the file keeps the old
// bytes: nothing is ever written outside the folder. Throws as ReplaceFile.
void ReplaceOwnFile(const std::string& path, std::string_view bytes);

// A file of the program's own read as ReplaceOwnFile writes it: the name
// itself, never a link's target. Nothing when no regular file has the name (a
// missing name, a folder, a device). Throws "Cannot open file %s" when the
// name is a link, the file belongs to another user or has a second name, or
// its folder belongs to another user or others may write it (what stands there
// may have been planted), and as ReadWholeFile.
std::optional<std::string> ReadOwnFile(const std::string& path, std::size_t limit);

// Throw what PrepareReplace and PrepareReplaceRenamed would throw,
// writing nothing: for a run that only reports what it would do.
void CheckReplaceable(const std::string& path);
void CheckRenamable(const std::string& old_path, const std::string& new_path);

}  // namespace platform
