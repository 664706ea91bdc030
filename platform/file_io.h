// Reading and replacing whole files. Paths are native byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// True when path names a regular file, links followed. Folders, devices, pipes,
// sockets and broken links are no files.
bool IsRegularFile(const std::string& path);

// True when something (of any kind, a broken link included) stands at path.
bool Exists(const std::string& path);

// Reads the whole file. Throws FileError "Cannot open file %s" when it cannot be
// opened or read, and "Text exceeds memo capacity" when it is longer than limit.
std::string ReadWholeFile(const std::string& path, std::size_t limit);

// The new text of a file, complete in a temporary file beside it and waiting
// to be put in place. Dropped without Commit, it removes the temporary file and
// the file stays as it was.
class PendingReplace {
 public:
  PendingReplace() = default;
  PendingReplace(PendingReplace&& other) noexcept;
  PendingReplace& operator=(PendingReplace&& other) noexcept;
  ~PendingReplace();

  // Puts the new text in place by a rename, so the file is whole before and
  // after. Throws "Cannot create file %s" (or the different-file message of
  // ReplaceFileRenamed) and removes the temporary file when it cannot.
  void Commit();
  bool Empty() const { return temp_.empty(); }

 private:
  enum class Kind { kReplace, kRename, kRenameLink };
  PendingReplace(std::string temp, std::string target, std::string reported_path,
                 Kind kind = Kind::kReplace, std::string old_path = {}, std::string new_path = {});
  void Abandon();
  friend PendingReplace PrepareReporting(const std::string&, const std::string&, std::string_view);
  friend PendingReplace PrepareReplaceRenamed(const std::string&, const std::string&,
                                              std::string_view);

  std::string temp_;           // the new text, until committed
  std::string target_;         // what the temporary file is renamed onto
  std::string reported_path_;  // the path errors name
  std::string old_path_;       // a rename: the old name, removed (or, a link, renamed)
  std::string new_path_;       // a link's new name
  Kind kind_ = Kind::kReplace;
};

// The first half of ReplaceFile: writes the temporary file, throwing what
// ReplaceFile throws before its rename.
PendingReplace PrepareReplace(const std::string& path, std::string_view bytes);

// The first half of ReplaceFileRenamed, the same way.
PendingReplace PrepareReplaceRenamed(const std::string& old_path, const std::string& new_path,
                                     std::string_view bytes);

// Replaces the file at path with bytes, atomically: the bytes go to a temporary
// file in the same folder, which is renamed over the target once complete. The
// new file keeps the old one's permission bits; a symbolic link stays a link and
// the file it points to is replaced. Throws "Cannot create file %s" when the
// target cannot be written and "Stream write error" when the write falls short;
// the old file is whole either way and no temporary file is left.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Like ReplaceFile, but the file ends up under new_path and old_path is gone:
// the bytes go to new_path (keeping the old file's mode and owner) and the old
// name is removed afterwards. A different file already under new_path is never
// overwritten: that throws "Cannot create file %s: a different file has that
// name". A symbolic link keeps pointing where it did: its file is replaced and
// the link itself is renamed. When both names are one entry (a file system that
// ignores case), the file is simply replaced under new_path.
void ReplaceFileRenamed(const std::string& old_path, const std::string& new_path,
                        std::string_view bytes);

// Throw what ReplaceFile and ReplaceFileRenamed would throw before writing,
// writing nothing: for a run that only reports what it would do.
void CheckReplaceable(const std::string& path);
void CheckRenamable(const std::string& old_path, const std::string& new_path);

}  // namespace platform
