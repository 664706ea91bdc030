#include "ui/distinct_pages.h"

#include <map>

#include "platform/file_identity.h"

namespace ui {

PageEntries EntriesByPage(const std::vector<std::string>& paths) {
  PageEntries entries;
  std::map<platform::FileIdentity, std::size_t> files;
  std::unordered_map<std::string, std::size_t> others;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto identity = platform::IdentityOf(paths[i]);
    const std::size_t first = identity ? files.try_emplace(*identity, i).first->second
                                       : others.try_emplace(paths[i], i).first->second;
    if (first == i) {
      entries.firsts.push_back(i);
    } else {
      entries.repeats[first].push_back(i);
    }
  }
  return entries;
}

std::size_t DistinctPages(const std::vector<std::string>& paths) {
  return EntriesByPage(paths).firsts.size();
}

}  // namespace ui
