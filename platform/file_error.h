// The error of a file operation, carrying the message that the standard error
// report shows ("Cannot open file %s", "Cannot create file %s", ...) and, apart,
// the system's reason when it gave one.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message, int error = 0)
      : std::runtime_error(message), reason_(error != 0 ? std::strerror(error) : "") {}
  // The system's words for the failure ("Permission denied"), or "".
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// error: the errno of the failing call, 0 when no call failed.
[[noreturn]] inline void ThrowCannotOpen(const std::string& path, int error) {
  throw FileError("Cannot open file " + path, error);
}
[[noreturn]] inline void ThrowCannotCreate(const std::string& path, int error) {
  throw FileError("Cannot create file " + path, error);
}

}  // namespace platform
