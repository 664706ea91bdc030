#include "cli/gather_files.h"

#include <set>
#include <utility>

#include "convert/page_extensions.h"
#include "platform/file_identity.h"

namespace cli {
namespace {

class Gatherer {
 public:
  Gatherer(const std::vector<std::string>& extensions, bool recursive)
      : extensions_(extensions), recursive_(recursive) {}

  void AddFolder(const std::string& path) {
    const std::string folder = path.back() == '/' ? path : path + "/";
    std::vector<platform::Unreadable> unreadable;
    platform::WalkFolders(
        folder, recursive_, visited_,
        [&](const std::string& prefix, const platform::FolderHandle& handle) {
          // Taken over, not copied: a folder may hold tens of thousands.
          for (std::string& file :
               convert::ListFilesByExtension(handle, prefix, extensions_, unreadable)) {
            AddFile(std::move(file));
          }
        },
        unreadable);
    for (platform::Unreadable& entry : unreadable) {
      if (unreadable_seen_.insert(entry.path).second) gathered_.unreadable.push_back(entry);
    }
  }

  // A file reached twice, by any name, comes once; so does a name for nothing.
  void AddFile(std::string path) {
    const auto identity = platform::IdentityOf(path);
    const bool fresh =
        identity ? files_seen_.insert(*identity).second : missing_seen_.insert(path).second;
    if (fresh) gathered_.files.push_back(std::move(path));
  }
  GatheredFiles Take() { return std::move(gathered_); }

 private:
  const std::vector<std::string>& extensions_;
  const bool recursive_;
  std::set<platform::FileIdentity> visited_;
  std::set<platform::FileIdentity> files_seen_;
  std::set<std::string> missing_seen_;
  std::set<std::string> unreadable_seen_;
  GatheredFiles gathered_;
};

}  // namespace

GatheredFiles GatherFiles(const std::vector<std::string>& paths,
                          const std::vector<std::string>& extensions, bool recursive) {
  Gatherer gatherer(extensions, recursive);
  for (const std::string& path : paths) {
    if (platform::IsFolder(path)) {
      gatherer.AddFolder(path);
    } else {
      gatherer.AddFile(path);
    }
  }
  return gatherer.Take();
}

}  // namespace cli
