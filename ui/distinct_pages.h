// How many pages a list names: entries naming one file count once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ui {

// Entries naming the same file, by whatever path, are one page; an entry
// naming nothing counts by its path.
std::size_t DistinctPages(const std::vector<std::string>& paths);

}  // namespace ui
