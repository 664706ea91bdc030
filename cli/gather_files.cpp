#include "cli/gather_files.h"

#include <set>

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
    std::set<std::string> taken;
    for (const std::string& extension : extensions_) {
      for (std::string& name : platform::ListMatchingFiles(folder, "*." + extension)) {
        if (taken.insert(name).second) files_.push_back(folder + name);
      }
    }
    if (!recursive_) return;
    for (const std::string& sub : platform::ListSubfolders(folder)) AddFolder(folder + sub);
  }

  void AddFile(const std::string& path) { files_.push_back(path); }
  std::vector<std::string> Take() { return std::move(files_); }

 private:
  const std::vector<std::string>& extensions_;
  const bool recursive_;
  std::set<platform::FileIdentity> visited_;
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
