#include "platform/reach.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <string_view>

namespace platform {
namespace {

// A stretch short enough for any call, leaving room for the handle's prefix.
constexpr std::size_t kStretch = PATH_MAX / 2;

std::string Through(int folder) {
  return folder == AT_FDCWD ? std::string() : "/proc/self/fd/" + std::to_string(folder) + "/";
}

}  // namespace

Reach::Reach(const std::string& path) : path_(path) {
  const std::size_t last = path.rfind('/');
  if (path.size() < PATH_MAX || last == std::string::npos) return;
  int folder = AT_FDCWD;
  std::size_t at = 0;
  if (path[0] == '/') {
    folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    at = 1;
  }
  while (folder != -1 && at < last) {
    if (path[at] == '/') {  // a repeated "/" is one
      ++at;
      continue;
    }
    // The longest stretch of whole steps that fits.
    std::size_t end = last;
    if (end - at > kStretch) end = path.rfind('/', at + kStretch);
    if (end == std::string::npos || end <= at) end = path.find('/', at);
    const std::string_view stretch = std::string_view(path).substr(at, end - at);
    const int next =
        ::openat(folder, std::string(stretch).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next == -1) {
      // The call fails where this open failed, with the same reason.
      reached_ = Through(folder) + std::string(stretch) + path.substr(last);
      folder_ = folder;
      return;
    }
    if (folder != AT_FDCWD) ::close(folder);
    folder = next;
    at = end + 1;
  }
  if (folder == -1) return;
  folder_ = folder;
  reached_ = Through(folder) + path.substr(last + 1);
}

Reach::~Reach() {
  if (folder_ >= 0) ::close(folder_);
}

}  // namespace platform
