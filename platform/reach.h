// Paths of any length for the system calls that take one. A path longer than
// the system takes whole is reached through a handle on its folder, opened a
// stretch at a time relative to the one before.
#pragma once

#include <optional>
#include <string>

namespace platform {

class Reach {
 public:
  explicit Reach(const std::string& path);
  ~Reach();
  Reach(const Reach&) = delete;
  Reach& operator=(const Reach&) = delete;

  // What to hand the system call: the path itself when it is short enough;
  // otherwise its last step under the handle of the folder before it
  // ("/proc/self/fd/N/NAME"). Where a folder on the way cannot be opened, the
  // call meets the same failure at the same step.
  const char* c_str() const { return reached_ ? reached_->c_str() : path_.c_str(); }
  operator const char*() const { return c_str(); }  // NOLINT: stands where a path stands

 private:
  const std::string& path_;
  int folder_ = -1;
  std::optional<std::string> reached_;
};

}  // namespace platform
