#include "ui/distinct_pages.h"

#include <set>

#include "platform/file_identity.h"

namespace ui {

std::size_t DistinctPages(const std::vector<std::string>& paths) {
  std::set<platform::FileIdentity> files;
  std::set<std::string> others;
  for (const std::string& path : paths) {
    if (const auto identity = platform::IdentityOf(path)) {
      files.insert(*identity);
    } else {
      others.insert(path);
    }
  }
  return files.size() + others.size();
}

}  // namespace ui
