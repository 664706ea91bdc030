// A file held open from the moment it is read until it is replaced, so the
// replacement can prove it still replaces what was read: another program that
// wrote to the file, or saved a new one under its name, is never overwritten.
#pragma once

#include <string>

#include "platform/file_identity.h"

namespace platform {

// What a file was when it was read: which file, how long, and when it last
// changed (its inode's change time, which no program can set back).
struct FileState {
  FileIdentity id;
  long long size = 0;
  long long changed_ns = 0;   // change time
  long long modified_ns = 0;  // modification time
  bool operator==(const FileState&) const = default;
};

class HeldFile {
 public:
  HeldFile() = default;
  // Takes fd, open on the file read through path (links followed), as it
  // stood before it was read.
  HeldFile(int fd, std::string path, const FileState& state);
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  bool Empty() const { return fd_ < 0; }
  int Fd() const { return fd_; }
  const FileState& State() const { return state_; }

  // True when the file is not as it was read: written to, or its name now
  // leading to another file (or none). Strict compares the change time too,
  // which the journal's second name for the file also moves: use it before
  // the journal keeps the file, and the looser check after.
  bool Changed(bool strict) const;
  // True when the file's bytes are not as they were read (its size or its
  // modification time moved), whatever its name leads to: for the look once a
  // new file took the name, at a write that came just before.
  bool Written() const;
  // Puts the file back under the name it was read through (the file a link
  // led to), over whatever took that name meanwhile, and flushes the folder;
  // a file no name leads to any more, a copy of its bytes. False when it
  // could not be.
  bool Restore() const;

 private:
  int fd_ = -1;
  std::string path_;
  FileState state_;
};

// The state of the open file fd.
FileState StateOf(int fd);

}  // namespace platform
