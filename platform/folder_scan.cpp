#include "platform/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <QChar>
#include <algorithm>
#include <utility>

#include "platform/reach.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// The character that starts at name[at], letter case folded away; at moves
// past it. A byte that is no part of valid UTF-8 (an old Windows-1251 name,
// say) stands for itself, mapped to a value that no character folds to.
char32_t NextFolded(std::string_view name, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(name[at]);
  if (byte < 0x80) {
    ++at;
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
  }
  const CodePoint c = NextCodePoint(name, at);
  at += c.length;
  return c.valid ? QChar::toCaseFolded(c.value) : 0xDC00 + c.value;
}

std::u32string Folded(std::string_view name) {
  std::u32string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) out += NextFolded(name, at);
  return out;
}

bool Match(std::u32string_view pattern, std::u32string_view name) {
  // Iterative matcher with one back-track point: linear in practice, never
  // exponential on patterns with many stars.
  std::size_t p = 0, n = 0, star = std::u32string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// Names in order regardless of case; names equal but for case keep a fixed
// order, by their bytes. Folded as the comparison goes: a sort of a folder
// of tens of thousands keeps no key per name.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = NextFolded(a, i);
    const char32_t y = NextFolded(b, j);
    if (x != y) return x < y;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

// The kind of a folder's entry as stat() (follow_links) or lstat() reports it,
// 0 when it is gone or a link to nothing, with errno set when it cannot be
// told otherwise. The folder's own listing tells most kinds without a call.
mode_t KindOf(int folder, const dirent& entry, bool follow_links) {
  errno = 0;
  switch (entry.d_type) {
    case DT_REG:
      return S_IFREG;
    case DT_DIR:
      return S_IFDIR;
    case DT_UNKNOWN:
      break;
    case DT_LNK:
      if (follow_links) break;
      return S_IFLNK;
    default:
      return S_IFIFO;  // a device, a pipe or a socket: neither file nor folder
  }
  struct stat st;
  if (::fstatat(folder, entry.d_name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) errno = 0;  // gone, or a link to nothing
    return 0;
  }
  return st.st_mode & S_IFMT;
}

// A folder's names, kept in one buffer, each ended by a zero byte (which no
// name holds): a folder of tens of thousands costs about their bytes alone.
class PackedNames {
 public:
  void Add(std::string_view name) {
    starts_.push_back(bytes_.size());
    bytes_.append(name);
    bytes_.push_back('\0');
  }

  void SortIgnoringCase() {
    std::sort(starts_.begin(), starts_.end(),
              [this](std::size_t a, std::size_t b) { return LessIgnoringCase(At(a), At(b)); });
  }

  template <typename Take>
  void ForEach(const Take& take) const {
    for (const std::size_t start : starts_) take(At(start));
  }

  std::vector<std::string> Strings() const {
    std::vector<std::string> names;
    names.reserve(starts_.size());
    ForEach([&](std::string_view name) { names.emplace_back(name); });
    return names;
  }

 private:
  std::string_view At(std::size_t start) const { return bytes_.c_str() + start; }

  std::string bytes_;
  std::vector<std::size_t> starts_;
};

// The non-hidden entries of the open folder whose names keep_name keeps,
// with the kind that stat() reports, or with follow_links false that lstat()
// reports, sorted regardless of case. An entry whose kind cannot be told
// goes to unreadable.
// The real path of what stands at name in the open folder (links followed),
// or "" when it cannot be told.
std::string RealPathAt(int folder, std::string_view name) {
  std::string at = "/proc/self/fd/" + std::to_string(folder);
  if (!name.empty()) at += "/" + std::string(name);
  char* real = ::realpath(at.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string path = real;
  std::free(real);
  return path;
}

// True when the link name in the open folder leads outside bound (a real
// path): a file of another site, or of the user's home.
bool LeadsOut(int folder, std::string_view name, const std::string& bound) {
  const std::string real = RealPathAt(folder, name);
  if (real.empty()) return true;
  if (bound == "/") return false;
  return real.size() <= bound.size() || real.compare(0, bound.size(), bound) != 0 ||
         real[bound.size()] != '/';
}

bool IsLinkEntry(int folder, const dirent& entry) {
  if (entry.d_type == DT_LNK) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Where a scan's links may lead, and where it tells of those that lead
// elsewhere.
struct LinkBound {
  const std::string* bound = nullptr;  // null: anywhere
  std::vector<std::string>* out = nullptr;
};

template <typename KeepName, typename KeepKind>
PackedNames ScanOpen(int folder, bool follow_links, KeepName keep_name, KeepKind keep_kind,
                     const std::string& prefix, std::vector<Unreadable>* unreadable,
                     LinkBound links = {}) {
  PackedNames names;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    if (unreadable != nullptr) unreadable->push_back({prefix, errno});
    return names;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // The end, or a folder that could not be read to its end.
      if (errno != 0 && unreadable != nullptr) unreadable->push_back({prefix, errno});
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.' || !keep_name(name)) continue;
    const mode_t kind = KindOf(folder, *entry, follow_links);
    if (kind == 0 && errno != 0 && unreadable != nullptr) {
      unreadable->push_back({prefix + std::string(name), errno});
    } else if (kind != 0 && keep_kind(kind)) {
      if (links.bound != nullptr && IsLinkEntry(folder, *entry) &&
          LeadsOut(folder, name, *links.bound)) {
        if (links.out != nullptr) links.out->push_back(prefix + std::string(name));
        continue;
      }
      names.Add(name);
    }
  }
  ::closedir(dir);
  names.SortIgnoringCase();
  return names;
}

template <typename KeepName, typename KeepKind>
std::vector<std::string> Scan(const std::string& folder, bool follow_links, KeepName keep_name,
                              KeepKind keep_kind, bool bound = false,
                              std::vector<std::string>* links_out = nullptr) {
  const std::string path = folder.empty() ? "." : folder;
  const int fd = ::open(Reach(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  const FolderHandle owner(fd, true);
  const std::string real = bound ? RealPathAt(fd, "") : std::string();
  // Told by their paths, as the caller named the folder.
  return ScanOpen(fd, follow_links, keep_name, keep_kind, folder, nullptr,
                  {bound ? &real : nullptr, links_out})
      .Strings();
}

auto MatchesPattern(const std::string& pattern) {
  return [folded_pattern = Folded(pattern)](std::string_view name) {
    return Match(folded_pattern, Folded(name));
  };
}

bool KeepAnyName(std::string_view) {
  return true;
}

bool IsRegular(mode_t kind) {
  return S_ISREG(kind);
}

bool IsFolderKind(mode_t kind) {
  return S_ISDIR(kind);
}

}  // namespace

std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern,
                                           std::vector<std::string>* links_out,
                                           bool take_links_out) {
  return Scan(folder, true, MatchesPattern(pattern), IsRegular, !take_links_out, links_out);
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  return Scan(folder, false, KeepAnyName, IsFolderKind);
}

FolderHandle::~FolderHandle() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FolderHandle::MatchingFiles(const std::string& pattern,
                                                     const std::string& prefix,
                                                     std::vector<Unreadable>& unreadable,
                                                     std::vector<std::string>* links_out) const {
  return ScanOpen(fd_, true, MatchesPattern(pattern), IsRegular, prefix, &unreadable,
                  {bound_.empty() ? nullptr : &bound_, links_out})
      .Strings();
}

void FolderHandle::ForMatchingFiles(const std::string& pattern, const std::string& prefix,
                                    std::vector<Unreadable>& unreadable,
                                    const std::function<void(std::string_view)>& take,
                                    std::vector<std::string>* links_out) const {
  ScanOpen(fd_, true, MatchesPattern(pattern), IsRegular, prefix, &unreadable,
           {bound_.empty() ? nullptr : &bound_, links_out})
      .ForEach(take);
}

std::vector<std::string> FolderHandle::Subfolders(const std::string& prefix,
                                                  std::vector<Unreadable>& unreadable) const {
  return ScanOpen(fd_, false, KeepAnyName, IsFolderKind, prefix, &unreadable).Strings();
}

namespace {

std::optional<FileIdentity> IdentityOfOpen(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// One folder of the walk: where it is, and the sub-folders still to go into.
struct Level {
  std::string path;
  FileIdentity identity;
  std::vector<std::string> subfolders;
  std::size_t next = 0;
};

}  // namespace

void WalkFolders(const std::string& path, bool recursive, std::set<FileIdentity>& visited,
                 const std::function<void(const std::string&, const FolderHandle&)>& visit,
                 std::vector<Unreadable>& unreadable) {
  int fd = ::open(Reach(path.empty() ? "." : path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    unreadable.push_back({path, errno});
    return;
  }
  std::vector<Level> levels;
  // Links may lead anywhere within the folder the walk began at.
  const std::string bound = RealPathAt(fd, "");
  // Enters the folder open on fd at path: visits it and lists its
  // sub-folders. False (fd closed) when it was visited before.
  const auto enter = [&](std::string folder_path) {
    const std::optional<FileIdentity> identity = IdentityOfOpen(fd);
    if (!identity || !visited.insert(*identity).second) {
      ::close(std::exchange(fd, -1));
      return false;
    }
    const FolderHandle handle(fd, false, bound.empty() ? std::string("/") : bound);
    visit(folder_path, handle);
    std::vector<std::string> subfolders;
    if (recursive) subfolders = handle.Subfolders(folder_path, unreadable);
    levels.push_back({std::move(folder_path), *identity, std::move(subfolders), 0});
    return true;
  };
  if (!enter(path)) return;
  // One folder open at a time: a child is opened from its parent, and the
  // parent again from the child by "..", checked to be the same folder.
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.subfolders.size()) {
      const std::string& name = level.subfolders[level.next++];
      std::string child = level.path + name + "/";
      const int opened =
          ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (opened < 0) {
        unreadable.push_back({std::move(child), errno});
        continue;
      }
      const int parent = std::exchange(fd, opened);
      if (enter(std::move(child))) {
        ::close(parent);
      } else {
        fd = parent;
      }
      continue;
    }
    levels.pop_back();
    if (levels.empty()) break;
    const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = parent;
    if (fd < 0 || IdentityOfOpen(fd) != levels.back().identity) {
      // A folder was moved while the walk was below it: what is left cannot
      // be reached the way it was listed.
      for (Level& left : levels) {
        for (; left.next < left.subfolders.size(); ++left.next) {
          unreadable.push_back({left.path + left.subfolders[left.next] + "/", ENOENT});
        }
      }
      break;
    }
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
