#include "cli/gather_files.h"

#include <set>

#include "convert/page_extensions.h"
#include "platform/file_identity.h"
#include "platform/folder_scan.h"

namespace cli {
namespace {

class Gatherer {
 public:
  Gatherer(const std::vector<std::string>& extensions, bool recursive)
      : extensions_(extensions), recursive_(recursive) {}

  void AddFolder(const std::string& path) {
    const auto identity = platform::IdentityOf(path);
    if (!identity || !visited_.insert(*identity).second) return;
    const std::string folder = path.back() == '/' ? path : path + "/";
    for (const std::string& file : convert::ListFilesByExtension(folder, extensions_)) {
      AddFile(file);
    }
    if (!recursive_) return;
    for (const std::string& sub : platform::ListSubfolders(folder)) AddFolder(folder + sub);
  }

  // A file reached twice, by any name, comes once; so does a name for nothing.
  void AddFile(const std::string& path) {
    const auto identity = platform::IdentityOf(path);
    const bool fresh =
        identity ? files_seen_.insert(*identity).second : missing_seen_.insert(path).second;
    if (fresh) files_.push_back(path);
  }
  std::vector<std::string> Take() { return std::move(files_); }

 private:
  const std::vector<std::string>& extensions_;
  const bool recursive_;
  std::set<platform::FileIdentity> visited_;
  std::set<platform::FileIdentity> files_seen_;
  std::set<std::string> missing_seen_;
  std::vector<std::string> files_;
};

}  // namespace

std::vector<std::string> GatherFiles(const std::vector<std::string>& paths,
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
