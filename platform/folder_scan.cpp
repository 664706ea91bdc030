#include "platform/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QChar>
#include <algorithm>
#include <utility>

#include "platform/utf8.h"

namespace platform {
namespace {

// The name's characters with letter case folded away. A byte that is no part
// of valid UTF-8 (an old Windows-1251 name, say) stands for itself, mapped to
// a value that no character folds to.
std::u32string Folded(std::string_view name) {
  std::u32string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const CodePoint c = NextCodePoint(name, at);
    out += c.valid ? QChar::toCaseFolded(c.value) : 0xDC00 + c.value;
    at += c.length;
  }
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

// Sorts names regardless of case; names equal but for case keep a fixed order.
void SortIgnoringCase(std::vector<std::string>& names) {
  std::vector<std::pair<std::u32string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(Folded(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
}

// The kind of a folder's entry as stat() (follow_links) or lstat() reports it,
// 0 when it is gone. The folder's own listing tells most kinds without a call.
mode_t KindOf(const std::string& path, const dirent& entry, bool follow_links) {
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
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode & S_IFMT;
}

// Visits the non-hidden entries of folder whose names keep_name keeps, with the
// kind that stat() reports, or with follow_links false that lstat() reports.
template <typename KeepName, typename KeepKind>
std::vector<std::string> Scan(const std::string& folder, bool follow_links, KeepName keep_name,
                              KeepKind keep_kind) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || !keep_name(name)) continue;
    const mode_t kind = KindOf(prefix + name, *entry, follow_links);
    if (kind != 0 && keep_kind(kind)) names.push_back(std::move(name));
  }
  ::closedir(dir);
  SortIgnoringCase(names);
  return names;
}

}  // namespace

std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern) {
  const std::u32string folded_pattern = Folded(pattern);
  return Scan(
      folder, true, [&](const std::string& name) { return Match(folded_pattern, Folded(name)); },
      [](mode_t kind) { return S_ISREG(kind); });
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  return Scan(
      folder, false, [](const std::string&) { return true; },
      [](mode_t kind) { return S_ISDIR(kind); });
}

}  // namespace platform
