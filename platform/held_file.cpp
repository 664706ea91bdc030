/*
 * Compares an open descriptor with a snapshot of its file taken earlier, and can put that file
 * back under the path it came from. The checks call fstat again each time, so they see the file as
 * it stands now. One object owns the descriptor at a time, and -1 marks an object that holds none,
 * for which the checks and the restore return false.
 */
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/flush.h"
#include "platform/paths.h"
#include "platform/reach.h"

namespace platform {
namespace {

long long Nanoseconds(const struct timespec& t) {
  // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
  // 2000000005.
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
  // A failure comes back as zero size and times, so against a snapshot of nonzero size Changed and
  // Written return true.
  if (::fstat(fd, &st) != 0) return {};
  return StateOfStat(st);
}

HeldFile::HeldFile(int fd, std::string path, const FileState& state)
    : fd_(fd), path_(std::move(path)), state_(state) {}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), state_(other.state_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor and keep its stale number.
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

bool HeldFile::Written() const {
  if (fd_ < 0) return false;
  const FileState now = StateOf(fd_);
  // The change time is left out because linking or renaming the file moves it too.
  return now.size != state_.size || now.modified_ns != state_.modified_ns;
}

bool HeldFile::Restore() const {
  if (fd_ < 0) return false;
  char* resolved = ::realpath(Reach(path_), nullptr);
  if (resolved == nullptr) return false;
  const std::string target = resolved;
  std::free(resolved);
  // A second name first, then the one step that takes the name back.
  const std::string back = FolderPart(target) + ".~tarvolin-back-" + std::to_string(::getpid()) +
                           '-' + std::to_string(fd_);
  // Following this /proc link makes linkat name the open file itself, whatever its old path now
  // leads to.
  const std::string open_file = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, Reach(back), AT_SYMLINK_FOLLOW) != 0) {
    // A file no name leads to any more (no journal kept it) takes none
    // again: its bytes go back instead.
    if (errno != ENOENT) return false;
    std::string bytes;
    char chunk[65536];
    // pread takes its own offset, so the descriptor's position stays put.
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
    try {
      ReplaceFile(target, bytes);
    } catch (const FileError&) {
      return false;
    }
    return true;
  }
  if (::rename(Reach(back), Reach(target)) != 0) {
    ::unlink(Reach(back));
    return false;
  }
  // A failed flush returns false although the rename has already happened.
  return FlushFolder(FolderPart(target)) == 0;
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
