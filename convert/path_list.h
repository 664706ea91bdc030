// Paths kept compactly: each folder once for the paths in a row that share it,
// the names packed one after another, so a list of tens of thousands of pages
// costs about the bytes of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

class PathList {
 public:
  // Adds the path folder + name at the end; folder is kept once for the paths
  // in a row that share it.
  void Add(std::string_view folder, std::string_view name);
  // Adds a path as given, split after its last "/".
  void Add(std::string_view path);
  // Points the i-th path at another path.
  void Set(std::size_t i, std::string_view path);
  // Takes the i-th path out; those after it move up by one.
  void Erase(std::size_t i);
  void Clear();
  // Gives back the room kept for paths still to come.
  void ShrinkToFit();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The i-th path, exactly as added.
  std::string operator[](std::size_t i) const;
  std::vector<std::string> Strings() const;
  // Each path in order, without a string made for it.
  template <typename Take>
  void ForEach(Take take) const {
    for (const Entry& entry : entries_) take(folders_[entry.folder], NameOf(entry));
  }

 private:
  struct Entry {
    std::uint32_t folder;  // its index in folders_
    std::uint32_t name;    // where its name begins in names_
    std::uint32_t size;    // the name's length
  };
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name, entry.size);
  }
  // An entry for folder + name, the folder taken from like if it is the same.
  Entry Make(std::string_view folder, std::string_view name, const Entry* like);
  // Drops the names and folders no entry holds any more, once they are many.
  void CompactIfWasteful();

  std::vector<std::string> folders_;
  std::string names_;  // every name, one after another
  std::vector<Entry> entries_;
  std::size_t unheld_ = 0;  // bytes of names_ that no entry holds
};

}  // namespace convert
