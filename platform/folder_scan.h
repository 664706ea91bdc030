// Folder enumeration by wildcard, with the rules users of case-insensitive
// file systems expect.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.h"

namespace platform {

// Names (not paths) of the regular files in folder whose names match pattern,
// where "*" stands for any run of characters and "?" for one character, letters
// compared regardless of case (Unicode case folding for UTF-8; a byte outside
// valid UTF-8 counts as one character); links followed, sorted by name
// regardless of case, folded the same way. Hidden names (a leading "."), folders, devices, pipes,
// sockets and broken links are passed over. A folder that cannot be read gives nothing.
// A link whose file lies outside folder is passed over too, its path added to
// links_out when given, unless take_links_out (for a name the user chose).
std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern,
                                           std::vector<std::string>* links_out = nullptr,
                                           bool take_links_out = false);

// Names of the sub-folders of folder, sorted the same way. Hidden ones and
// links to folders are passed over, as grep -r and find do: a link may lead
// out of the tree.
std::vector<std::string> ListSubfolders(const std::string& folder);

// An entry of a folder that could not be read, and the system's reason.
struct Unreadable {
  std::string path;
  int error = 0;
};

// A folder held open by its handle: its entries are read relative to it, so
// a folder at any depth can be read.
class FolderHandle {
 public:
  // owned: the handle closes fd when it goes. bound: the real path of the
  // folder a walk began at, whose files alone a link may lead to ("" for
  // any).
  FolderHandle(int fd, bool owned, std::string bound = {})
      : fd_(fd), owned_(owned), bound_(std::move(bound)) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  // The names of its regular files matching pattern and of its sub-folders,
  // each as ListMatchingFiles and ListSubfolders give them. An entry whose
  // kind cannot be told (other than a broken link) goes to unreadable, named
  // by prefix and its name, and so does the folder when reading it fails
  // part way. A link to a file outside the bound is passed over, its path
  // added to links_out when given.
  std::vector<std::string> MatchingFiles(const std::string& pattern, const std::string& prefix,
                                         std::vector<Unreadable>& unreadable,
                                         std::vector<std::string>* links_out = nullptr) const;
  // The same names handed to take one by one, none kept as a string of its
  // own: a folder may hold tens of thousands.
  void ForMatchingFiles(const std::string& pattern, const std::string& prefix,
                        std::vector<Unreadable>& unreadable,
                        const std::function<void(std::string_view)>& take,
                        std::vector<std::string>* links_out = nullptr) const;
  std::vector<std::string> Subfolders(const std::string& prefix,
                                      std::vector<Unreadable>& unreadable) const;

 private:
  int fd_;
  bool owned_;
  std::string bound_;
};

// Calls visit for the folder at path, then, with recursive, for each of its
// sub-folders at any depth, in order of name (depth first), each opened by
// handle from the one above it, never by a path from the root, and holding one
// folder open at a time. A folder already in visited (by identity) is passed
// over; a sub-folder that cannot be opened or read goes to unreadable. path
// ends in "/" (or is empty for the working folder); visit gets each folder's
// path in the same form. Every handle is bound to the folder at path: a link
// found at any depth is taken only when its file lies within it.
void WalkFolders(const std::string& path, bool recursive, std::set<FileIdentity>& visited,
                 const std::function<void(const std::string&, const FolderHandle&)>& visit,
                 std::vector<Unreadable>& unreadable);

}  // namespace platform
