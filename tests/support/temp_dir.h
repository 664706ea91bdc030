// A temporary folder for a test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  // A folder inside parent (which ends in "/").
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in "/".
  const std::string& path() const { return path_; }
  // path() + name.
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

// A parent for TempDir on a memory file system when there is one (/dev/shm),
// else the usual temporary folder. For tests that write and remove thousands
// of files, whose time would otherwise be the disk's rather than the program's.
std::string MemoryBackedTempParent();

// Writes bytes to a file, replacing it; fails the test on error.
void WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes; fails the test when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testing_support
