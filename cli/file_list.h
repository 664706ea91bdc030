// The files of a run, kept compactly: a run over tens of thousands of pages
// costs about the bytes of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class FileList {
 public:
  // Adds the path folder + name; folder is kept once for the paths in a row
  // that share it.
  void Add(std::string_view folder, std::string_view name);
  // Adds a path as given, split after its last "/".
  void Add(std::string_view path);

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // The i-th path, exactly as added.
  std::string operator[](std::size_t i) const;
  std::vector<std::string> Strings() const;

 private:
  struct Folder {
    std::size_t first;  // the index of its first path
    std::string path;
  };
  std::vector<Folder> folders_;
  std::string names_;                  // every name, one after another
  std::vector<std::uint32_t> starts_;  // where each path's name begins in names_
};

}  // namespace cli
