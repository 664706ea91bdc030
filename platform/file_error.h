// The error of a file operation, carrying the message that the standard error
// report shows ("Cannot open file %s", "Cannot create file %s", ...).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void ThrowCannotOpen(const std::string& path) {
  throw FileError("Cannot open file " + path);
}
[[noreturn]] inline void ThrowCannotCreate(const std::string& path) {
  throw FileError("Cannot create file " + path);
}

}  // namespace platform
