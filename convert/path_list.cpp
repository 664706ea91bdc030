/*
 * Stores each path as a small entry that points into a folder table and one long string of names.
 * Adding appends to both as needed. Replacing or erasing a path leaves its name bytes where they
 * are and counts them in unheld_, until there are enough to rebuild the whole list.
 */
#include "convert/path_list.h"

#include <limits>
#include <stdexcept>

namespace convert {
namespace {

std::size_t NameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // The slash stays with the folder, so folder + name gives the path back exactly: "a/b.htm"
  // splits at 2. Without a slash the folder is empty.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// How many names a list may hold in wasted bytes before it packs them again.
constexpr std::size_t kWasteAllowed = 64 * 1024;

}  // namespace

PathList::Entry PathList::Make(std::string_view folder, std::string_view name, const Entry* like) {
  // Entries hold 32-bit offsets and indexes. The limits are tested before anything is stored, so a
  // list that is full stays as it was.
  if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
      folders_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many files for one list");
  }
  Entry entry{0, static_cast<std::uint32_t>(names_.size()),
              static_cast<std::uint32_t>(name.size())};
  // Only the replaced entry's folder and the last one added are compared, not the whole table, so
  // paths from a/, b/ and a/ again store three folders.
  if (like != nullptr && folders_[like->folder] == folder) {
    entry.folder = like->folder;
  } else if (!folders_.empty() && folders_.back() == folder) {
    entry.folder = static_cast<std::uint32_t>(folders_.size() - 1);
  } else {
    entry.folder = static_cast<std::uint32_t>(folders_.size());
    folders_.emplace_back(folder);
  }
  names_.append(name);
  return entry;
}

void PathList::Add(std::string_view folder, std::string_view name) {
  entries_.push_back(Make(folder, name, nullptr));
}

void PathList::Add(std::string_view path) {
  const std::size_t name = NameStart(path);
  Add(path.substr(0, name), path.substr(name));
}

void PathList::Set(std::size_t i, std::string_view path) {
  const std::size_t name = NameStart(path);
  // A copy, because the entry is overwritten before its old size is counted as waste.
  const Entry old = entries_.at(i);
  entries_[i] = Make(path.substr(0, name), path.substr(name), &old);
  unheld_ += old.size;
  CompactIfWasteful();
}

void PathList::Erase(std::size_t i) {
  unheld_ += entries_.at(i).size;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  CompactIfWasteful();
}

void PathList::Clear() {
  *this = PathList();
}

void PathList::ShrinkToFit() {
  folders_.shrink_to_fit();
  names_.shrink_to_fit();
  entries_.shrink_to_fit();
}

void PathList::CompactIfWasteful() {
  // Both limits must be reached: with 200000 bytes of names, packing waits for 100000 unheld ones;
  // with 80000, for 65536.
  if (unheld_ < kWasteAllowed || unheld_ < names_.size() / 2) return;
  PathList packed;
  packed.entries_.reserve(entries_.size());
  // The views handed over point into this list's own strings, so the packed copy is built apart
  // and takes their place only when complete.
  ForEach([&](std::string_view folder, std::string_view name) { packed.Add(folder, name); });
  *this = std::move(packed);
}

std::string PathList::operator[](std::size_t i) const {
  const Entry& entry = entries_.at(i);
  std::string path = folders_[entry.folder];
  path.append(NameOf(entry));
  return path;
}

std::vector<std::string> PathList::Strings() const {
  std::vector<std::string> paths;
  paths.reserve(size());
  ForEach([&](std::string_view folder, std::string_view name) {
    std::string& path = paths.emplace_back(folder);
    path.append(name);
  });
  return paths;
}

}  // namespace convert
