// The files a command line names: files as given, folders by extension.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/path_list.h"
#include "platform/folder_scan.h"

namespace cli {

struct GatheredFiles {
  convert::PathList files;
  // Folders and entries that could not be read, each once, in the order met.
  std::vector<platform::Unreadable> unreadable;
  // The sub-folders walked below a folder PATH (never a PATH itself), each
  // ending in "/", in the order walked.
  std::vector<std::string> folders;
  // Links found in a folder walked whose file lies outside that folder: left
  // alone, each once.
  std::vector<std::string> links_out;
  // Folders walked without their sub-folders that gave no page, with how
  // many sub-folders they hold (one at least).
  std::vector<std::pair<std::string, std::size_t>> pageless;
};

// Each path that is a folder gives its regular, visible files whose extension
// is in extensions (one pass per extension, in order, each sorted by name), and
// with recursive those of its sub-folders after them, at any depth, each
// folder once however many links lead to it. Any other path is taken as given,
// to be reported by the batch if it is no file. A file reached twice (named
// twice, by another name, or also through a folder) comes once, under the
// name that reached it first. found, if given, is told each file as it joins
// the list, while the walk goes on.
GatheredFiles GatherFiles(const std::vector<std::string>& paths,
                          const std::vector<std::string>& extensions, bool recursive,
                          const std::function<void(const std::string&)>& found = {});

}  // namespace cli
