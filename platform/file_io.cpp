#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/file_error.h"
#include "platform/flush.h"
#include "platform/large_buffer.h"
#include "platform/leftover_temps.h"
#include "platform/paths.h"
#include "platform/reach.h"
#include "platform/write_all.h"

namespace platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

mode_t CreationMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Follows a chain of symbolic links to the path that is finally written.
std::string ResolveLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(Reach(path), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(Reach(path), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = (!target.empty() && target[0] == '/') ? target : FolderPart(path) + target;
  }
  return path;
}

struct TempFile {
  std::string path;
  int fd = -1;
};

// mkstemp on a path of any length: temp's Xs become the name it made.
int MakeTemp(std::string& temp) {
  const Reach reach(temp);
  std::string made = reach.c_str();
  const int fd = ::mkstemp(made.data());
  if (fd >= 0) temp.replace(temp.size() - 6, 6, made, made.size() - 6, 6);
  return fd;
}

// Writes bytes to a new hidden file beside target, with the given mode and the
// owner's ids, on disk before it returns when flush. The caller renames it
// into place; on any failure nothing is left behind.
std::string WriteTemp(const std::string& target, const std::string& reported_path,
                      std::string_view bytes, mode_t mode, const struct stat* owner, bool flush,
                      int& lock_fd) {
  RemoveLeftoverTemps(FolderPart(target));
  std::string temp = FolderPart(target) + std::string(kTempPrefix) + "XXXXXX";
  Fd fd(MakeTemp(temp));
  if (fd.get() < 0) ThrowCannotCreate(reported_path, errno);
  // Held until the file is renamed or removed: a later run's clean-up knows
  // it from a killed run's leftover.
  ::flock(fd.get(), LOCK_EX | LOCK_NB);
  const bool written = WriteAll(fd.get(), bytes);
  const int write_error = written ? 0 : errno;
  // Ownership first: changing it clears the set-id bits that the mode restores.
  if (owner != nullptr && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid())) {
    [[maybe_unused]] int ignored = ::fchown(fd.get(), owner->st_uid, owner->st_gid);
  }
  ::fchmod(fd.get(), mode);
  const int flush_error = written && flush ? FlushFile(fd.get()) : 0;
  if (!written || flush_error != 0) {
    const int error = !written ? write_error : flush_error;
    ::unlink(Reach(temp));
    ThrowWriteShort(error);
  }
  lock_fd = fd.release();
  return temp;
}

// True when target stands in a sticky folder (like /tmp) that lets only its
// owner replace it, and this process is neither that owner nor the folder's.
// Found before writing, so the final rename does not fail.
bool IsGuardedBySticky(const std::string& target, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (me == 0 || st.st_uid == me) return false;
  const std::string folder = FolderPart(target);
  struct stat folder_st;
  return ::stat(folder.empty() ? "." : Reach(folder), &folder_st) == 0 &&
         (folder_st.st_mode & S_ISVTX) != 0 && folder_st.st_uid != me;
}

// The existing file's mode, or the mode a new file gets. Throws when the target
// is there but is no writable regular file.
mode_t TargetMode(const std::string& target, const std::string& reported_path, struct stat& st,
                  bool& exists) {
  exists = ::stat(Reach(target), &st) == 0;
  if (!exists) {
    if (errno != ENOENT) ThrowCannotCreate(reported_path, errno);  // a name too long, say
    return CreationMode();
  }
  if (S_ISDIR(st.st_mode)) ThrowCannotCreate(reported_path, EISDIR);
  if (!S_ISREG(st.st_mode)) ThrowCannotCreate(reported_path, 0);
  if (::access(Reach(target), W_OK) != 0) ThrowCannotCreate(reported_path, errno);
  if (IsGuardedBySticky(target, st)) ThrowCannotCreate(reported_path, EPERM);
  return st.st_mode & 07777;
}

void CheckFolderWritable(const std::string& folder, const std::string& reported_path) {
  if (::access(folder.empty() ? "." : Reach(folder), W_OK | X_OK) != 0) {
    ThrowCannotCreate(reported_path, errno);
  }
}

void CheckReplaceableReporting(const std::string& path, const std::string& reported_path) {
  const std::string target = ResolveLinks(path);
  struct stat st;
  bool exists = false;
  TargetMode(target, reported_path, st, exists);
  CheckFolderWritable(FolderPart(target), reported_path);
}

[[noreturn]] void ThrowRenameFailed(const std::string& new_path, int error) {
  if (error == EEXIST) ThrowNameTaken(new_path);
  ThrowCannotCreate(new_path, error);
}

// Gives from the name to, unless something stands there already (errno EEXIST).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, Reach(from), AT_FDCWD, Reach(to), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // Without that flag a hard link is the step that refuses an existing name.
  if (::link(Reach(from), Reach(to)) != 0) return -1;
  ::unlink(Reach(from));
  return 0;
}

// The old name's own entry (a link is not followed). Throws when the old file
// is gone or a different entry already has the new name.
struct stat PlanRename(const std::string& old_path, const std::string& new_path) {
  struct stat old_entry;
  if (::lstat(Reach(old_path), &old_entry) != 0) ThrowCannotOpen(old_path, errno);
  struct stat new_entry;
  if (::lstat(Reach(new_path), &new_entry) != 0) {
    if (errno != ENOENT) ThrowCannotCreate(new_path, errno);  // a name too long, say
  } else if (new_entry.st_dev != old_entry.st_dev || new_entry.st_ino != old_entry.st_ino) {
    ThrowNameTaken(new_path);
  }
  return old_entry;
}

// True when new_path is the old entry under another spelling, as on a file
// system that ignores case.
bool IsSameEntry(const struct stat& old_entry, const std::string& new_path) {
  struct stat new_entry;
  return ::lstat(Reach(new_path), &new_entry) == 0 && new_entry.st_dev == old_entry.st_dev &&
         new_entry.st_ino == old_entry.st_ino;
}

// The rest of the file from its current offset, or nothing on a read error.
std::optional<std::string> ReadRest(int fd) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

bool WriteWholeAt(int fd, std::string_view bytes) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
         ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

// Gives the file at target, whose other hard links must see it too, the text
// of temp where it stands. The temporary file proved the room for the text;
// it is removed first so that room is free. A write that fails puts the old
// text back.
void RewriteInPlace(const std::string& temp, const std::string& target,
                    const std::string& reported_path, bool flush) {
  std::optional<std::string> fresh;
  {
    Fd temp_fd(::open(Reach(temp), O_RDONLY | O_CLOEXEC));
    if (temp_fd.get() >= 0) fresh = ReadRest(temp_fd.get());
  }
  const int read_error = fresh ? 0 : errno;
  ::unlink(Reach(temp));
  if (!fresh) ThrowCannotCreate(reported_path, read_error);
  Fd fd(::open(Reach(target), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) ThrowCannotCreate(reported_path, errno);
  const std::optional<std::string> old = ReadRest(fd.get());
  if (!old) ThrowCannotCreate(reported_path, errno);
  if (!WriteWholeAt(fd.get(), *fresh) || (flush && FlushFile(fd.get()) != 0)) {
    const int error = errno;
    WriteWholeAt(fd.get(), *old);
    if (flush) FlushFile(fd.get());
    ThrowWriteShort(error);
  }
}

// The folder holding path, its entries on disk.
void FlushFolderOf(const std::string& path) {
  if (const int error = FlushFolder(FolderPart(path)); error != 0) ThrowWriteShort(error);
}

// The plan for writing bytes to the file at path (links followed), errors
// naming reported_path.
PendingReplace::Plan PlanReplace(const std::string& path, const std::string& reported_path,
                                 std::string_view bytes, Durability durability) {
  PendingReplace::Plan plan;
  plan.durability = durability;
  plan.target = ResolveLinks(path);
  plan.reported_path = reported_path;
  struct stat st;
  bool exists = false;
  const mode_t mode = TargetMode(plan.target, reported_path, st, exists);
  plan.in_place = exists && st.st_nlink > 1;
  // Rewritten in place, the temporary file only proves the room: it never
  // takes a name, so it need not reach the disk.
  const bool flush = durability == Durability::kFlushed && !plan.in_place;
  plan.temp = WriteTemp(plan.target, reported_path, bytes, mode, exists ? &st : nullptr, flush,
                        plan.temp_lock);
  return plan;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(Reach(path), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(Reach(path), &st) == 0;
}

namespace {

// The rest of the reading once fd is open on a regular file of st's size.
std::string ReadOpened(int fd, const std::string& path, const struct stat& st, std::size_t limit,
                       std::string bytes = {}) {
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ThrowOverCapacity();
  }
  // One byte more than fstat reported, so that the end of the file is seen
  // without growing (and copying) the buffer, and room for small edits after
  // reading (a rewritten declaration) without moving the text. Room too small
  // is not copied as it grows.
  const std::size_t room = static_cast<std::size_t>(st.st_size) + 4096;
  if (bytes.capacity() < room) bytes.clear();
  ReserveLarge(bytes, room);
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      // The file has grown since fstat; read on in small steps.
      if (bytes.size() >= limit + 1) break;
      bytes.resize(std::min(limit + 1, bytes.size() + 65536));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowCannotOpen(path, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) ThrowOverCapacity();
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::size_t limit) {
  Fd fd(::open(Reach(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) ThrowCannotOpen(path, errno);
  if (!S_ISREG(st.st_mode)) ThrowCannotOpen(path, S_ISDIR(st.st_mode) ? EISDIR : 0);
  return ReadOpened(fd.get(), path, st, limit);
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit,
                                           std::string room, HeldFile* held) {
  Fd fd(::open(Reach(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    const int error = errno;
    if (!IsRegularFile(path)) return std::nullopt;
    ThrowCannotOpen(path, error);
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const FileState before = held != nullptr ? StateOf(fd.get()) : FileState{};
  std::string bytes = ReadOpened(fd.get(), path, st, limit, std::move(room));
  if (held != nullptr) *held = HeldFile(fd.release(), path, before);
  return bytes;
}

PendingReplace::PendingReplace(PendingReplace&& other) noexcept
    : plan_(std::exchange(other.plan_, {})) {}

PendingReplace& PendingReplace::operator=(PendingReplace&& other) noexcept {
  if (this != &other) {
    Abandon();
    plan_ = std::exchange(other.plan_, {});
  }
  return *this;
}

PendingReplace::~PendingReplace() {
  Abandon();
}

void PendingReplace::Abandon() {
  if (!plan_.temp.empty()) ::unlink(Reach(plan_.temp));
  plan_.temp.clear();
  if (plan_.temp_lock >= 0) ::close(std::exchange(plan_.temp_lock, -1));
}

void PendingReplace::Commit() {
  CommitTo(nullptr);
}

void PendingReplace::Commit(std::vector<std::string>& folders) {
  CommitTo(&folders);
}

void PendingReplace::CommitTo(std::vector<std::string>* folders) {
  if (plan_.temp.empty()) return;
  const Plan plan = std::exchange(plan_, {});
  const Fd temp_lock(plan.temp_lock);  // let go once the file has its name, or is gone
  const bool flush = plan.durability == Durability::kFlushed;
  // The last flushes, which nothing of this file waits for, may be the caller's.
  const auto flush_last = [&](const std::string& path) {
    if (!flush) return;
    if (folders != nullptr) {
      folders->push_back(FolderPart(path));
    } else {
      FlushFolderOf(path);
    }
  };
  if (plan.temp_takes_new_name) {
    if (RenameNoReplace(plan.temp, plan.new_path) != 0) {
      const int error = errno;
      ::unlink(Reach(plan.temp));
      ThrowRenameFailed(plan.new_path, error);
    }
    if (::unlink(Reach(plan.old_path)) != 0 && errno != ENOENT) {
      // Both names would hold the page: the new one goes again, so the
      // page stays as it was under its old name.
      const int error = errno;
      ::unlink(Reach(plan.new_path));
      ThrowCannotRemove(plan.old_path, error);
    }
    flush_last(plan.new_path);
    if (FolderPart(plan.old_path) != FolderPart(plan.new_path)) flush_last(plan.old_path);
    return;
  }
  if (plan.in_place) {
    RewriteInPlace(plan.temp, plan.target, plan.reported_path, flush);
  } else if (::rename(Reach(plan.temp), Reach(plan.target)) != 0) {
    const int error = errno;
    ::unlink(Reach(plan.temp));
    ThrowCannotCreate(plan.reported_path, error);
  } else if (plan.old_path.empty()) {
    flush_last(plan.target);
  } else if (flush) {
    FlushFolderOf(plan.target);
  }
  // A link, or one name of several, takes its new name once its file is done.
  if (!plan.old_path.empty()) {
    if (RenameNoReplace(plan.old_path, plan.new_path) != 0) {
      ThrowRenameFailed(plan.new_path, errno);
    }
    flush_last(plan.new_path);
  }
}

void FlushFolderEntries(const std::string& folder) {
  if (const int error = FlushFolder(folder); error != 0) ThrowWriteShort(error);
}

PendingReplace PrepareReplace(const std::string& path, std::string_view bytes,
                              Durability durability) {
  return PendingReplace(PlanReplace(path, path, bytes, durability));
}

PendingReplace PrepareReplaceRenamed(const std::string& old_path, const std::string& new_path,
                                     std::string_view bytes, Durability durability) {
  const struct stat old_entry = PlanRename(old_path, new_path);
  if (IsSameEntry(old_entry, new_path)) return PrepareReplace(new_path, bytes, durability);
  PendingReplace::Plan plan;
  if (S_ISLNK(old_entry.st_mode) || old_entry.st_nlink > 1) {
    // The file keeps its identity; only this name moves.
    plan = PlanReplace(old_path, new_path, bytes, durability);
  } else {
    struct stat st;
    bool exists = false;
    const mode_t mode = TargetMode(old_path, new_path, st, exists);
    plan.durability = durability;
    plan.temp = WriteTemp(new_path, new_path, bytes, mode, &st, durability == Durability::kFlushed,
                          plan.temp_lock);
    plan.temp_takes_new_name = true;
  }
  plan.old_path = old_path;
  plan.new_path = new_path;
  return PendingReplace(std::move(plan));
}

void ReplaceFile(const std::string& path, std::string_view bytes, Durability durability) {
  PrepareReplace(path, bytes, durability).Commit();
}

void ReplaceOwnFile(const std::string& path, std::string_view bytes) {
  PendingReplace::Plan plan;
  plan.target = path;
  plan.reported_path = path;
  struct stat st;
  const int found = ::lstat(Reach(path), &st);
  if (found != 0 && errno != ENOENT) ThrowCannotCreate(path, errno);
  const bool own = found == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  CheckFolderWritable(FolderPart(path), path);
  plan.temp = WriteTemp(path, path, bytes, own ? st.st_mode & 07777 : CreationMode(), nullptr, true,
                        plan.temp_lock);
  PendingReplace(std::move(plan)).Commit();
}

std::optional<std::string> ReadOwnFile(const std::string& path, std::size_t limit) {
  const std::string folder = FolderPart(path);
  Fd dir(::open(folder.empty() ? "." : Reach(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowCannotOpen(path, errno);
  }
  const uid_t me = ::geteuid();
  struct stat st;
  if (::fstat(dir.get(), &st) != 0) ThrowCannotOpen(path, errno);
  if (st.st_uid != me || (st.st_mode & 022) != 0) ThrowCannotOpen(path, EPERM);
  const std::string name = NamePart(path);
  Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    // A link: O_NOFOLLOW refuses it.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
        !S_ISREG(st.st_mode)) {
      return std::nullopt;
    }
    ThrowCannotOpen(path, error);
  }
  if (::fstat(fd.get(), &st) != 0) ThrowCannotOpen(path, errno);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_uid != me) ThrowCannotOpen(path, EPERM);
  if (st.st_nlink != 1) ThrowCannotOpen(path, EMLINK);
  return ReadOpened(fd.get(), path, st, limit);
}

void CheckReplaceable(const std::string& path) {
  CheckReplaceableReporting(path, path);
}

void CheckRenamable(const std::string& old_path, const std::string& new_path) {
  const struct stat old_entry = PlanRename(old_path, new_path);
  if (IsSameEntry(old_entry, new_path)) {
    CheckReplaceableReporting(new_path, new_path);
    return;
  }
  CheckReplaceableReporting(old_path, new_path);
  CheckFolderWritable(FolderPart(new_path), new_path);
}

}  // namespace platform
