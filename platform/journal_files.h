// The file operations of the undo journal: keeping a page's old file, the
// manifest written as a run goes, and the run folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Keeps the file that page names (links followed) under kept, a new name.
// Hard-links it when it has no other name and kept is on the same file system,
// which costs no copy since the page is then replaced by a rename; copies it
// otherwise, with its permission bits, so that no later write through another
// of its names can change what was kept. Returns true when linked. Throws
// FileError "Cannot create file KEPT" when it can do neither.
bool KeepFile(const std::string& page, const std::string& kept);

// The permission bits of the file path names, links followed; 0 when none.
unsigned FileMode(const std::string& path);
void SetFileMode(const std::string& path, unsigned mode);

// A file written by appending whole records: each Append is one write, so a
// killed process leaves every record before it complete.
class AppendFile {
 public:
  // Creates the file when missing. Throws FileError when it cannot be opened.
  explicit AppendFile(const std::string& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // Throws FileError "Stream write error" when the record is not written whole.
  void Append(std::string_view record);

 private:
  int fd_;
};

// Creates folder and the missing folders above it, readable by the user alone.
// Returns false when folder was not made because something has that name.
bool MakeFolder(const std::string& folder);

// The names of the folders in folder, sorted; none when it cannot be read.
std::vector<std::string> SubFolders(const std::string& folder);

// The bytes the files in folder (not its sub-folders) take on disk.
std::uint64_t FolderBytes(const std::string& folder);

// Removes folder with the files in it.
void RemoveFolder(const std::string& folder);

// Seconds since the epoch, and that time as local "YYYY-MM-DD HH:MM:SS".
std::int64_t NowSeconds();
std::string LocalTimeText(std::int64_t seconds);
// That time in UTC as "YYYYMMDD-HHMMSS", which sorts like the times.
std::string SortableTimeText(std::int64_t seconds);

}  // namespace platform
