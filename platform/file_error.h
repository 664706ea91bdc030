// The error of a file operation, carrying the message that the standard error
// report shows ("Cannot open file %s", "Cannot create file %s", ...) and, apart,
// what kind of failure it was, the path it names and the system's reason, so
// that the command line can put it in its own words.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// What failed. Each kind has its message in the window's words below and one
// in the command line's words (cli/message_texts.cpp).
enum class FileFault {
  kOther,
  kCannotOpen,    // "Cannot open file PATH": the file cannot be opened or read
  kCannotCreate,  // "Cannot create file PATH": the file cannot be replaced
  kNameTaken,     // a different file has the name the file was to take
  kWriteShort,    // "Stream write error": the write fell short
  kOverCapacity,  // "Text exceeds memo capacity": more than a page may hold
  kChanged,       // "PATH changed while it was converted": another program wrote it
  kCannotRemove,  // the old name of a file moved to a new one could not be removed
  kHeld,          // another run is working on the page: a batch goes on with the others
};

class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message, int error = 0)
      : FileError(FileFault::kOther, "", message, error) {}
  FileError(FileFault fault, std::string path, const std::string& message, int error = 0)
      : std::runtime_error(message),
        fault_(fault),
        path_(std::move(path)),
        reason_(error != 0 ? std::strerror(error) : "") {}
  FileFault fault() const { return fault_; }
  // The path the message names, or "" when it names none.
  const std::string& path() const { return path_; }
  // The system's words for the failure ("Permission denied"), or "".
  const std::string& reason() const { return reason_; }

 private:
  FileFault fault_;
  std::string path_;
  std::string reason_;
};

// error: the errno of the failing call, 0 when no call failed.
[[noreturn]] inline void ThrowCannotOpen(const std::string& path, int error) {
  throw FileError(FileFault::kCannotOpen, path, "Cannot open file " + path, error);
}
[[noreturn]] inline void ThrowCannotCreate(const std::string& path, int error) {
  throw FileError(FileFault::kCannotCreate, path, "Cannot create file " + path, error);
}
[[noreturn]] inline void ThrowNameTaken(const std::string& path) {
  throw FileError(FileFault::kNameTaken, path,
                  "Cannot create file " + path + ": a different file has that name");
}
[[noreturn]] inline void ThrowWriteShort(int error) {
  throw FileError(FileFault::kWriteShort, "", "Stream write error", error);
}
[[noreturn]] inline void ThrowChanged(const std::string& path) {
  throw FileError(FileFault::kChanged, path,
                  path + " changed while it was converted; left as it is");
}
[[noreturn]] inline void ThrowCannotRemove(const std::string& path, int error) {
  throw FileError(FileFault::kCannotRemove, path, "Cannot remove file " + path, error);
}
[[noreturn]] inline void ThrowOverCapacity() {
  throw FileError(FileFault::kOverCapacity, "", "Text exceeds memo capacity");
}

}  // namespace platform
