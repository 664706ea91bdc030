/*
 * Works on a run's folder through an open handle: puts pages in it by hard link or copy, moves
 * them out again, appends records, and gets the result to disk. Keep, the readers, MoveOut and
 * Remove pass a name through Resolve, which yields a folder handle and a name inside it, and opens
 * or makes numbered sub-folders on the way. Keep, MoveOut, Remove and Append raise a change
 * counter on the folder they touch; Sync compares it with what was flushed, so Flush passes over
 * folders with nothing new. Append keeps one file open between calls, and Flush covers that file
 * too. The free functions at the end work on plain paths and share none of this state.
 */
#include "platform/journal_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/file_error.h"
#include "platform/reach.h"
#include "platform/write_all.h"

namespace platform {
namespace {

// Masks a mode before it is set, so set-id and sticky bits are dropped: 04755 becomes 0755.
constexpr unsigned kPermissionBits = 0777;

// The root "/" stays as it is, while "a//" becomes "a"; PrivateFolderProblem needs this to find
// the folder above by the last slash.
std::string WithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Copies the open file in to out, through the kernel where it can.
bool CopyContents(int in, int out) {
  // Null offsets make the kernel use and advance both files' own positions. The plain loop below
  // can therefore take over after part of the file was copied and go on from the same place.
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These four errors mean that this pair of files or this kernel cannot do the copy, so read
    // and write are tried instead. Another error, such as a full disk, would meet the plain loop
    // as well and ends the copy.
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return false;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    if (!WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
  }
}

// Hands take the name of each entry of the folder open on fd but "." and
// "..", as the folder is read.
template <typename Take>
void ForEachEntry(int fd, const Take& take) {
  // Opening "." gives a separate open file with its own position, so a listing starts at the first
  // entry however often fd was listed before, and closedir leaves fd itself open. A duplicate of
  // fd would share its position. When the folder cannot be opened, take is not called.
  const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(entry->d_name);
  }
  ::closedir(dir);
}

// The number of a kept file ("17") or of its copy being made (".17").
std::optional<std::uint64_t> KeptNumber(std::string_view name) {
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  // Nineteen digits still fit in 64 bits, so the sum below cannot overflow. Refusing a leading
  // zero gives a number one spelling and keeps 0 out, which KeptFolderOf relies on when it
  // subtracts 1.
  if (name.empty() || name.size() > 19 || name[0] == '0') return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

// The file appended to, once a record cut short could not be taken back.
constexpr int kAppendCut = -2;

// Numbers count from 1: 1 to 256 give "k0", 257 gives "k1", and 300 gives (300 - 1) / 256 = 1, so
// "k1" too. A number of 0 would wrap around.
std::string KeptFolderOf(std::uint64_t number) {
  return "k" + std::to_string((number - 1) / kKeptPerFolder);
}

bool IsKeptFolderName(std::string_view name) {
  // Accepts "k0" and "k12" but not "k", "k01" or a name with other characters, so a folder that
  // merely starts with k is not taken for one of the kept files' own.
  if (name.size() < 2 || name.size() > 17 || name[0] != 'k' || (name[1] == '0' && name.size() > 2))
    return false;
  for (const char c : name.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The kept files' sub-folder name of the folder open on fd, opened; -1 when
// it is none (a link is not followed).
int OpenKeptFolder(int fd, const char* name) {
  if (!IsKeptFolderName(name)) return -1;
  return ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Counts the blocks in use, in units of 512 bytes, not the length: 8 blocks are 4096 bytes even
// for a file of 10 bytes. A link, a folder or a missing name counts 0.
std::uint64_t RegularFileBytes(int fd, const char* name) {
  struct stat st;
  if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

}  // namespace

// Results of mkdir are ignored, since a folder that exists already is the usual case; one that
// could not be made shows up in the ownership check. For "/a/b/c" it tries "/a", "/a/b" and then
// the whole path.
std::string PrivateFolderProblem(const std::string& folder) {
  const std::string path = WithoutSlash(folder);
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  ::mkdir(path.c_str(), 0700);
  std::string problem = OwnFolderProblem(path);
  // The folder above is checked only once the folder itself has passed, and the message names
  // whichever of the two failed. The root is exempt, and so is a relative name without a slash,
  // which has no written folder above it.
  if (problem.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string above = slash == 0 ? "/" : path.substr(0, slash);
    // The folder above decides who may put another folder in this one's place.
    if (slash != std::string::npos && above != "/") problem = OwnFolderProblem(above);
    if (!problem.empty()) return above + "/: " + problem;
  }
  return problem.empty() ? problem : path + "/: " + problem;
}

// Closes the sub-folders' handles only. The top entry borrows the JournalFolder's fd_, which that
// object closes itself.
JournalFolder::Folders::~Folders() {
  for (const auto& [name, sub] : subs) ::close(sub->fd);
}

JournalFolder::JournalFolder(int fd, std::string parent, std::string name)
    : fd_(fd), parent_(std::move(parent)), name_(std::move(name)), path_(parent_ + name_ + '/') {
  folders_->top.fd = fd_;
  // What was there before this process came is flushed once too.
  folders_->top.changes = 1;
}

// The handles left behind become -1, so the emptied object closes nothing. The folder state moves
// as a pointer: its mutex and counters cannot be moved, and pointers to them stay valid. The
// emptied object has no folder state and may only be destroyed or assigned to.
JournalFolder::JournalFolder(JournalFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      parent_(std::move(other.parent_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      spread_(other.spread_),
      append_fd_(std::exchange(other.append_fd_, -1)),
      append_name_(std::move(other.append_name_)),
      append_flush_(std::move(other.append_flush_)),
      folders_(std::move(other.folders_)) {}

// Swapping hands the old handles to other, which closes them when it is destroyed. A lock on the
// old folder is therefore held until then, not just until this assignment.
JournalFolder& JournalFolder::operator=(JournalFolder&& other) noexcept {
  if (this != &other) {
    std::swap(fd_, other.fd_);
    std::swap(parent_, other.parent_);
    std::swap(name_, other.name_);
    std::swap(path_, other.path_);
    std::swap(append_fd_, other.append_fd_);
    std::swap(append_name_, other.append_name_);
    std::swap(spread_, other.spread_);
    std::swap(append_flush_, other.append_flush_);
    std::swap(folders_, other.folders_);
  }
  return *this;
}

JournalFolder::~JournalFolder() {
  folders_.reset();
  if (append_fd_ >= 0) ::close(append_fd_);
  if (fd_ >= 0) ::close(fd_);
}

// With spread on, "300" becomes "k1/300" and the unfinished ".17" becomes "k0/.17". A name such as
// "manifest", or one already listed with its sub-folder, is no number and comes back unchanged.
std::string JournalFolder::Listed(const std::string& name) const {
  const std::optional<std::uint64_t> number = spread_ ? KeptNumber(name) : std::nullopt;
  return number ? KeptFolderOf(*number) + '/' + name : name;
}

std::optional<JournalFolder::Place> JournalFolder::Resolve(const std::string& name,
                                                           bool make) const {
  std::string sub;
  std::string leaf;
  // A name with a slash is taken as Names() lists it, whether or not spread is on. Only one level
  // is allowed and the first part must be a kept folder's name, so "a/b" or "k0/x/y" cannot lead
  // elsewhere.
  if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
    sub = name.substr(0, slash);
    leaf = name.substr(slash + 1);
    if (!IsKeptFolderName(sub) || leaf.empty() || leaf.find('/') != std::string::npos) {
      errno = ENOENT;
      return std::nullopt;
    }
  } else if (const std::optional<std::uint64_t> number =
                 spread_ ? KeptNumber(name) : std::nullopt) {
    sub = KeptFolderOf(*number);
    leaf = name;
  } else {
    return Place{fd_, name, &folders_->top};
  }
  // The lock spans both the lookup and the opening, so two threads asking for the same sub-folder
  // end up with one handle and one set of counters.
  const std::lock_guard lock(folders_->mutex);
  std::unique_ptr<FolderNames>& slot = folders_->subs[sub];
  if (!slot) {
    int fd = OpenKeptFolder(fd_, sub.c_str());
    // Making the sub-folder may fail because someone else has just made it, so the opening is
    // tried again either way. Only a folder made here counts as a new name in the top folder.
    if (fd < 0 && errno == ENOENT && make) {
      if (::mkdirat(fd_, sub.c_str(), 0700) == 0) ++folders_->top.changes;
      fd = OpenKeptFolder(fd_, sub.c_str());
    }
    if (fd < 0) {
      // The lookup above put an empty slot in the map, which must go again. The errno is saved
      // across that, since callers report it.
      const int error = errno;
      folders_->subs.erase(sub);
      errno = error;
      return std::nullopt;
    }
    slot = std::make_unique<FolderNames>();
    slot->fd = fd;
    // Starts one change ahead of the flushed count, so names already in the sub-folder are flushed
    // once as well.
    slot->changes = 1;
  }
  // The pointer outlives the lock because the map holds its entries by pointer: adding others does
  // not move it. It ends when RemoveAll clears the map.
  return Place{slot->fd, std::move(leaf), slot.get()};
}

int JournalFolder::Sync(FolderNames& names) {
  // Read before the flush, so a name changed while the flush runs is not counted as covered. With
  // changes at 3 and flushed at 2, the flush raises flushed to 3; a change to 4 meanwhile leaves
  // work for the next call. A failed flush raises nothing and is tried again.
  const std::uint64_t seen = names.changes.load();
  if (names.flushed.load() >= seen) return 0;
  if (const int error = names.flush.Sync(names.fd); error != 0) return error;
  std::uint64_t flushed = names.flushed.load();
  // Another thread may have recorded a later flush already. The loop only ever raises the count: a
  // failed exchange reloads it, and the loop ends once it has reached seen.
  while (flushed < seen && !names.flushed.compare_exchange_weak(flushed, seen)) {
  }
  return 0;
}

std::optional<JournalFolder> JournalFolder::Make(const std::string& parent,
                                                 const std::string& name) {
  if (::mkdir((parent + name).c_str(), 0700) != 0) return std::nullopt;
  return Open(parent, name);
}

// The two parts are joined as they stand, so parent must end in a slash. A name that is empty,
// begins with a dot or holds a slash is refused, which keeps the result directly inside parent.
std::optional<JournalFolder> JournalFolder::Open(const std::string& parent,
                                                 const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return std::nullopt;
  const int fd = ::open((parent + name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return JournalFolder(fd, parent, name);
}

// The lock belongs to this open handle. The handles that ForEachEntry opens and closes on the same
// folder neither hold it nor release it.
bool JournalFolder::TryLock() {
  return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

// Tries a hard link first, then a copy under a dot name that is renamed once whole. In both cases
// note runs before the kept name appears, and if note throws on the way to a link, nothing has
// been put in the folder.
bool JournalFolder::Keep(const std::string& page, const std::string& name, bool copy, bool sync,
                         const std::function<void()>& note, int page_fd, std::uint64_t* bytes) {
  const std::optional<Place> place = Resolve(name, true);
  if (!place) ThrowCannotCreate(path_ + Listed(name), errno);
  // Opened anew even when held: the copy reads from the start.
  const std::string held = "/proc/self/fd/" + std::to_string(page_fd);
  // O_NONBLOCK keeps the opening from waiting when the name leads to a pipe; the check below then
  // turns away whatever is no regular file.
  const int in = page_fd >= 0 ? ::open(held.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)
                              : ::open(Reach(page), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) ThrowCannotOpen(page, errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(in);
    ThrowCannotOpen(page, error);
  }
  // The open file itself gets the second name: the page's name may have
  // changed hands meanwhile.
  struct stat folder;
  const std::string opened = "/proc/self/fd/" + std::to_string(in);
  bool noted = false;
  // A link shares the file's bytes, so it suits only a page that will be replaced by a rename. A
  // page with further names may be rewritten in place, which would change the kept bytes too, so
  // it is copied. Links cannot cross file systems, hence the device check.
  if (!copy && st.st_nlink == 1 && ::fstat(place->fd, &folder) == 0 && folder.st_dev == st.st_dev) {
    try {
      note();
    } catch (...) {
      ::close(in);
      throw;
    }
    // When the link fails the copy below takes over, and this keeps note from running a second
    // time for the same file.
    noted = true;
    if (::linkat(AT_FDCWD, opened.c_str(), place->fd, place->leaf.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      // Counted after the name is in place: counted earlier, a flush in between could mark it as
      // done without having seen it. The link is not flushed here, even with sync; the count
      // leaves it to Flush.
      ++place->names->changes;
      ::close(in);
      if (bytes != nullptr) *bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
      return true;
    }
  }
  const std::string partial = "." + place->leaf;
  // O_EXCL refuses a partial file that is already there. The clean-up below removes the name only
  // when this call opened it, so another's partial file is left alone.
  const int out = ::openat(place->fd, partial.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The order matters: the mode is set before fsync, so the flush covers it together with the
  // bytes. Until then the file can be read by its owner alone.
  bool copied = out >= 0 && CopyContents(in, out) &&
                ::fchmod(out, st.st_mode & kPermissionBits) == 0 && (!sync || ::fsync(out) == 0);
  const int error = errno;
  struct stat made;
  if (copied && bytes != nullptr) {
    *bytes = ::fstat(out, &made) == 0 ? static_cast<std::uint64_t>(made.st_blocks) * 512 : 0;
  }
  if (out >= 0 && ::close(out) != 0) copied = false;
  ::close(in);
  if (!copied) {
    if (out >= 0) ::unlinkat(place->fd, partial.c_str(), 0);
    ThrowCannotCreate(path_ + Listed(name), error);
  }
  if (!noted) note();
  if (::renameat(place->fd, partial.c_str(), place->fd, place->leaf.c_str()) != 0) {
    ThrowCannotCreate(path_ + Listed(name), errno);
  }
  ++place->names->changes;
  // The sub-folder goes first and then the top folder, which holds the sub-folder's own name. When
  // the file stands in the top folder itself, both calls concern the same counters, and the second
  // finds nothing left after a successful first.
  if (sync) {
    Sync(*place->names);
    Sync(folders_->top);
  }
  return false;
}

// The type is checked on the opened handle, so what was checked is what gets read. The caller
// closes the handle, and size is set only on success.
int JournalFolder::OpenRegular(const std::string& name, std::uint64_t& size) const {
  const std::optional<Place> place = Resolve(name, false);
  if (!place) return -1;
  const int fd =
      ::openat(place->fd, place->leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

std::optional<std::string> JournalFolder::Read(const std::string& name, std::size_t limit) const {
  std::uint64_t size = 0;
  const int fd = OpenRegular(name, size);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  // Exactly the size seen at opening is read: a file that shrinks meanwhile gives nothing, and
  // bytes added later are left out. An empty file gives an empty string, not nothing.
  if (size <= limit) {
    bytes.emplace();
    bytes->resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != bytes->size()) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

std::optional<bool> JournalFolder::ReadLines(
    const std::string& name, std::size_t longest,
    const std::function<bool(std::string_view)>& take) const {
  std::uint64_t size = 0;
  const int fd = OpenRegular(name, size);
  if (fd < 0) return std::nullopt;
  std::string line;
  bool skipping = false;  // the rest of a line too long to hold
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view rest(chunk, static_cast<std::size_t>(n));
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      // Takes only what still fits: with longest 10 and 8 bytes held, a piece of 5 adds 2. The
      // line may have begun in an earlier chunk, which is why it is collected outside the loop.
      if (!skipping) line.append(piece.substr(0, longest - std::min(longest, line.size())));
      if (end == std::string_view::npos) {
        // A line that is full when the chunk ends needs no more bytes, so the next chunks are only
        // searched for its line break. The cut line is still handed over when that break comes.
        if (!skipping && line.size() >= longest) skipping = true;
        break;
      }
      rest.remove_prefix(end + 1);
      skipping = false;
      if (!take(line)) {
        ::close(fd);
        return false;
      }
      line.clear();
    }
  }
  ::close(fd);
  // A last line without a break is not handed to take; the result only tells that it was there.
  // The second test matters when longest is 0, where line stays empty although bytes were passed
  // over.
  return !line.empty() || skipping;
}

std::optional<std::pair<std::string, std::string>> JournalFolder::ReadEnds(
    const std::string& name, std::size_t count) const {
  std::uint64_t bytes = 0;
  const int fd = OpenRegular(name, bytes);
  if (fd < 0) return std::nullopt;
  std::optional<std::pair<std::string, std::string>> ends;
  const auto size = static_cast<std::size_t>(bytes);
  // In a short file the two overlap: 10 bytes with count 16 give all 10 twice. With 100 bytes the
  // tail starts at 100 - 16 = 84. An empty file gives two empty strings.
  std::string head(std::min(count, size), '\0');
  std::string tail(std::min(count, size), '\0');
  if (::pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
      ::pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
          static_cast<ssize_t>(tail.size())) {
    ends.emplace(std::move(head), std::move(tail));
  }
  ::close(fd);
  return ends;
}

// Device and inode together, which stay the same when the file is renamed within its file system.
// A link is identified as itself, not as what it points to.
std::optional<FileIdentity> JournalFolder::Identity(const std::string& name) const {
  const std::optional<Place> place = Resolve(name, false);
  struct stat st;
  if (!place || ::fstatat(place->fd, place->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)};
}

// Any kind of entry counts, a link with no target included. A missing sub-folder gives false and
// is not made.
bool JournalFolder::Exists(const std::string& name) const {
  const std::optional<Place> place = Resolve(name, false);
  struct stat st;
  return place && ::fstatat(place->fd, place->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::uint64_t JournalFolder::FileBytes(const std::string& name) const {
  const std::optional<Place> place = Resolve(name, false);
  return place ? RegularFileBytes(place->fd, place->leaf.c_str()) : 0;
}

int JournalFolder::MoveOut(const std::string& name, const std::string& path, unsigned mode,
                           bool replace) {
  const std::optional<Place> place = Resolve(name, false);
  if (!place) return errno;
  const int fd =
      ::openat(place->fd, place->leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    // A file kept by a link has a count of 2 while the page's name still leads to it. Setting the
    // mode or moving it would then touch the page's file as well, so the caller is sent to copy as
    // if across file systems.
    error = errno;
  } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    // Set before the rename, so path does not show the file with its old mode even for a moment.
    error = EXDEV;  // not a file of its own: the caller copies instead
  } else if (::fchmod(fd, static_cast<mode_t>(mode & kPermissionBits)) != 0) {
    error = errno;
  }
  ::close(fd);
  if (error != 0) return error;
  // The kernel checks for an existing name and renames in one step, so a file that appears at the
  // last moment gives EEXIST and is not overwritten.
  const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (::renameat2(place->fd, place->leaf.c_str(), AT_FDCWD, Reach(path), flags) != 0) return errno;
  // Only the folder the file left is counted. The folder of path is outside this object and is not
  // flushed here.
  ++place->names->changes;
  return 0;
}

std::vector<std::string> JournalFolder::Names() const {
  std::vector<std::string> names;
  EachName([&](const std::string& name) { names.push_back(name); });
  // Sorted as text, not by number: "k0/10" comes before "k0/2", and "k10/1" before "k2/600".
  std::sort(names.begin(), names.end());
  return names;
}

// The entry's own name decides the layout, not the spread setting, so both layouts list correctly.
// What does not open as a kept sub-folder is handed over under its plain name.
void JournalFolder::EachName(const std::function<void(const std::string&)>& take) const {
  ForEachEntry(fd_, [&](const char* name) {
    const int sub = OpenKeptFolder(fd_, name);
    if (sub < 0) {
      take(name);
      return;
    }
    ForEachEntry(sub, [&](const char* leaf) { take(std::string(name) + '/' + leaf); });
    ::close(sub);
  });
}

bool JournalFolder::Remove(const std::string& name) {
  // The handle goes with the name. Otherwise a later Append under that name would write into a
  // file no name leads to, instead of creating a new one.
  if (name == append_name_ && append_fd_ >= 0) {
    ::close(append_fd_);
    append_fd_ = -1;
  }
  const std::optional<Place> place = Resolve(name, false);
  if (!place || ::unlinkat(place->fd, place->leaf.c_str(), 0) != 0) return false;
  ++place->names->changes;
  return true;
}

// The handles and counters of the sub-folders end here, so no other thread may be inside Flush or
// Keep meanwhile. Since last goes at the very end, a removal broken off earlier leaves it in
// place.
bool JournalFolder::RemoveAll(const std::string& last) {
  // A folder read while it shrinks may pass an entry over: read it again
  // until a reading removes nothing.
  const auto remove_files = [](int fd, const std::string& keep) {
    bool any = false;
    for (bool removed = true; removed;) {
      removed = false;
      ForEachEntry(fd, [&](const char* name) {
        // Called without AT_REMOVEDIR, so sub-folders fail here and stay. They are emptied and
        // removed in the second pass below.
        if (name != keep && ::unlinkat(fd, name, 0) == 0) removed = any = true;
      });
    }
    return any;
  };
  for (bool removed = true; removed;) {
    removed = remove_files(fd_, last);
    ForEachEntry(fd_, [&](const char* name) {
      const int sub = OpenKeptFolder(fd_, name);
      if (sub < 0) return;
      remove_files(sub, {});
      ::close(sub);
      if (::unlinkat(fd_, name, AT_REMOVEDIR) == 0) removed = true;
    });
  }
  {
    const std::lock_guard lock(folders_->mutex);
    for (const auto& [name, sub] : folders_->subs) ::close(sub->fd);
    // Without this, Resolve would go on handing out handles of folders that have been removed.
    folders_->subs.clear();
  }
  return Remove(last);
}

bool JournalFolder::RemoveSelf() {
  // Only an empty folder goes, and only while it is still the one held open.
  struct stat held;
  struct stat named;
  // lstat does not follow a link, so a link put in the folder's place does not match the held one.
  // The rmdir after it fails on a folder that still has entries.
  if (::fstat(fd_, &held) != 0 || ::lstat((parent_ + name_).c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return false;
  }
  return ::rmdir((parent_ + name_).c_str()) == 0;
}

// The name is looked for in the top folder itself, not through Resolve, so this is for files
// beside the kept ones.
bool JournalFolder::DropUnfinishedRecord(const std::string& name) {
  const int fd = ::openat(fd_, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool dropped = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // A record is short: its start lies within the last few kilobytes.
    char tail[1 << 16];
    const off_t size = st.st_size;
    // Reads at most the last 65536 bytes. For a file of 100000 bytes it starts at 34464; a last
    // line break at offset 65000 of the tail cuts the file to 34464 + 65000 + 1 = 99465 bytes,
    // which keeps the break itself.
    const off_t from = size > static_cast<off_t>(sizeof tail) ? size - sizeof tail : 0;
    const ssize_t got = ::pread(fd, tail, static_cast<std::size_t>(size - from), from);
    if (got == size - from && tail[got - 1] != '\n') {
      const std::string_view text(tail, static_cast<std::size_t>(got));
      const std::size_t last = text.rfind('\n');
      // The first line (the header) cut short stays: the run is no run.
      if (last != std::string_view::npos) {
        dropped = ::ftruncate(fd, from + static_cast<off_t>(last) + 1) == 0 && FlushFile(fd) == 0;
      }
    }
  }
  ::close(fd);
  return dropped;
}

// One file stays open between calls, and another name closes it and opens the new one. Only one
// thread may append: the size taken before the write is what a failed write is cut back to, and a
// second writer's bytes would be cut with it.
void JournalFolder::Append(const std::string& name, std::string_view record, bool sync) {
  if (append_fd_ == kAppendCut && append_name_ == name) {
    throw FileError("Stream write error", EIO);
  }
  if (append_fd_ < 0 || append_name_ != name) {
    if (append_fd_ >= 0) ::close(append_fd_);
    append_name_ = name;
    append_fd_ =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (append_fd_ < 0) ThrowCannotCreate(path_ + name, errno);
    // Raised on opening even if the file was there already, since the open does not tell whether
    // it created the name. At worst the folder is flushed once more.
    ++folders_->top.changes;
  }
  struct stat before;
  const bool sized = ::fstat(append_fd_, &before) == 0;
  if (!WriteAll(append_fd_, record)) {
    const int error = errno;
    // A record a full disk cut short would run on into the next one, and
    // neither would check: it goes, or no record follows it.
    if (!sized || ::ftruncate(append_fd_, before.st_size) != 0) {
      ::close(append_fd_);
      append_fd_ = kAppendCut;
    }
    throw FileError("Stream write error", error);
  }
  // Flushes the record and the file's new length, but not the name of a file just created; that
  // waits for Flush.
  if (sync && ::fdatasync(append_fd_) != 0) throw FileError("Stream write error", errno);
}

// Goes from the inside out: the records, then the names in the sub-folders, then the top folder
// that names those sub-folders. It stops at the first error, and the folders not reached keep
// their counts for the next call.
int JournalFolder::Flush() {
  if (append_fd_ >= 0) {
    if (const int error = append_flush_->Sync(append_fd_); error != 0) return error;
  }
  std::vector<FolderNames*> subs;
  {
    // The pointers are copied out so that the lock is not held during slow flushes, which would
    // block Resolve in other threads.
    const std::lock_guard lock(folders_->mutex);
    for (const auto& [name, sub] : folders_->subs) subs.push_back(sub.get());
  }
  for (FolderNames* sub : subs) {
    if (const int error = Sync(*sub); error != 0) return error;
  }
  return Sync(folders_->top);
}

// A kept file made by a link counts in full, although it shares its blocks with the page. The
// folders' own blocks are not counted.
std::uint64_t JournalFolder::Bytes() const {
  // Summed as the folder is read: a run of tens of thousands of pages keeps
  // as many files, and their names need not be held.
  std::uint64_t bytes = 0;
  ForEachEntry(fd_, [&](const char* name) {
    const int sub = OpenKeptFolder(fd_, name);
    if (sub < 0) {
      bytes += RegularFileBytes(fd_, name);
      return;
    }
    ForEachEntry(sub, [&](const char* leaf) { bytes += RegularFileBytes(sub, leaf); });
    ::close(sub);
  });
  return bytes;
}

// A folder that cannot be opened gives an empty list, just like one without sub-folders.
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Unlike SetFileMode, this reports set-id and sticky bits: a file of mode 04755 gives 04755, which
// SetFileMode would put back as 0755. A file with no permission bits gives 0 too.
unsigned FileMode(const std::string& path) {
  struct stat st;
  return ::stat(Reach(path), &st) == 0 ? st.st_mode & 07777 : 0;
}

void SetFileMode(const std::string& path, unsigned mode) {
  if (::chmod(Reach(path), static_cast<mode_t>(mode & kPermissionBits)) != 0) {
    ThrowCannotCreate(path, errno);
  }
}

// Opened without O_TRUNC, so the old bytes go only as new ones replace them. With 60 new bytes
// over 100 old, the first 60 are overwritten and the rest is then cut off. A failure on the way
// can leave a mix of both, so the old content must be kept elsewhere first.
void RewriteInPlace(const std::string& path, std::string_view bytes) {
  const int fd = ::open(Reach(path), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowCannotCreate(path, errno);
  struct stat st;
  bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, bytes) &&
                 ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && FlushFile(fd) == 0;
  const int error = errno;
  if (::close(fd) != 0) written = false;
  if (!written) throw FileError("Stream write error", error);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Removes a link itself and leaves its target alone; a folder is refused with an errno.
int RemoveName(const std::string& path) {
  return ::unlink(Reach(path)) == 0 ? 0 : errno;
}

std::int64_t NowSeconds() {
  return static_cast<std::int64_t>(::time(nullptr));
}

// Uses the time zone of the process, so the same seconds can read differently on another machine.
// The text is for people, not for sorting.
std::string LocalTimeText(std::int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm parts {};
  ::localtime_r(&t, &parts);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts));
}

// The fields run from year to second at fixed widths in UTC, so text order is time order across
// clock changes, for years of four digits. Zero seconds give "19700101-000000".
std::string SortableTimeText(std::int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm parts {};
  ::gmtime_r(&t, &parts);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts));
}

std::string RandomToken() {
  unsigned char bytes[8] = {};
  // Without random bytes, the time in the low half and the process id in the high half keep
  // processes that run at the same moment apart.
  if (::getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
    const auto now = static_cast<unsigned long long>(::time(nullptr)) ^
                     (static_cast<unsigned long long>(::getpid()) << 32);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(now >> (8 * i));
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    // The high half of the byte comes first, so 0xA7 gives "a7" and eight bytes give 16 digits,
    // leading zeros included.
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

}  // namespace platform
