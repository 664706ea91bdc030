/*
 * Groups list entries in one pass by the identity of the file each names, or by the path's text
 * where no identity is found. The first index seen for a page goes into firsts and later ones into
 * repeats under it, so the page count is the size of firsts.
 */
#include "ui/distinct_pages.h"

#include <map>

#include "platform/file_identity.h"

namespace ui {

namespace {

// path(i) gives the i-th of count paths.
template <typename PathOf>
PageEntries EntriesOf(std::size_t count, PathOf path) {
  PageEntries entries;
  std::map<platform::FileIdentity, std::size_t> files;
  std::unordered_map<std::string, std::size_t> others;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& at = path(i);
    const auto identity = platform::IdentityOf(at);
    // try_emplace keeps an index already stored, so first equals i only for a new page: paths a,
    // b, a give firsts {0, 1} and repeats[0] = {2}.
    const std::size_t first = identity ? files.try_emplace(*identity, i).first->second
                                       : others.try_emplace(at, i).first->second;
    if (first == i) {
      entries.firsts.push_back(i);
    } else {
      entries.repeats[first].push_back(i);
    }
  }
  return entries;
}

}  // namespace

PageEntries EntriesByPage(const std::vector<std::string>& paths) {
  return EntriesOf(paths.size(), [&](std::size_t i) -> const std::string& { return paths[i]; });
}

PageEntries EntriesByPage(const convert::PathList& paths, std::size_t count) {
  // Outlives each lambda call, so the returned reference stays valid until the next path
  // overwrites it.
  std::string path;
  return EntriesOf(count, [&](std::size_t i) -> const std::string& { return path = paths[i]; });
}

std::size_t DistinctPages(const std::vector<std::string>& paths) {
  return EntriesByPage(paths).firsts.size();
}

}  // namespace ui
