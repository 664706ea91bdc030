/*
 * Joins all names into one string and opens a folder entry only when the folder changes, so a path
 * is rebuilt from its index on request.
 */
#include "cli/file_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace cli {

void FileList::Add(std::string_view folder, std::string_view name) {
  // Checked before anything changes, since starts_ holds 32-bit offsets.
  if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many files for one run");
  }
  if (folders_.empty() || folders_.back().path != folder) {
    // Taken before starts_ grows, so it is the index of the path being added.
    folders_.push_back({starts_.size(), std::string(folder)});
  }
  starts_.push_back(static_cast<std::uint32_t>(names_.size()));
  names_.append(name);
}

void FileList::Add(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  Add(path.substr(0, name), path.substr(name));
}

std::string FileList::operator[](std::size_t i) const {
  // The folder before the first one starting past i: with starts 0 and 3, i = 2 gives the folder
  // at 0.
  const auto folder =
      std::upper_bound(folders_.begin(), folders_.end(), i,
                       [](std::size_t at, const Folder& f) { return at < f.first; });
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : names_.size();
  std::string path = std::prev(folder)->path;
  path.append(names_, starts_[i], end - starts_[i]);
  return path;
}

std::vector<std::string> FileList::Strings() const {
  std::vector<std::string> paths;
  paths.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) paths.push_back((*this)[i]);
  return paths;
}

}  // namespace cli
