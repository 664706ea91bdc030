// How many pages a list names: entries naming one file count once.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/path_list.h"

namespace ui {

// A list's entries by the page each names. Entries naming the same file, by
// whatever path, are one page; an entry naming nothing counts by its path.
struct PageEntries {
  // The first entry naming each page, in list order: one a page.
  std::vector<std::size_t> firsts;
  // The later entries naming the page of a first one, by that first one.
  std::unordered_map<std::size_t, std::vector<std::size_t>> repeats;
};
PageEntries EntriesByPage(const std::vector<std::string>& paths);
// The same over the first count paths of a list.
PageEntries EntriesByPage(const convert::PathList& paths, std::size_t count);

std::size_t DistinctPages(const std::vector<std::string>& paths);

}  // namespace ui
