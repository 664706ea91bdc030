#include "platform/held_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/reach.h"

namespace platform {
namespace {

long long Nanoseconds(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

FileState StateOfStat(const struct stat& st) {
  FileState state;
  state.id = {static_cast<unsigned long long>(st.st_dev),
              static_cast<unsigned long long>(st.st_ino)};
  state.size = static_cast<long long>(st.st_size);
  state.changed_ns = Nanoseconds(st.st_ctim);
  state.modified_ns = Nanoseconds(st.st_mtim);
  return state;
}

}  // namespace

FileState StateOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return StateOfStat(st);
}

HeldFile::HeldFile(int fd, std::string path, const FileState& state)
    : fd_(fd), path_(std::move(path)), state_(state) {}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), state_(other.state_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    state_ = other.state_;
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool HeldFile::Changed(bool strict) const {
  if (fd_ < 0) return false;
  const FileState now = StateOf(fd_);
  if (now.id != state_.id || now.size != state_.size || now.modified_ns != state_.modified_ns) {
    return true;
  }
  if (strict && now.changed_ns != state_.changed_ns) return true;
  struct stat named;
  return ::stat(Reach(path_), &named) != 0 || StateOfStat(named).id != state_.id;
}

}  // namespace platform
