/*
 * Walks each path given and builds one list of files without repeats, with side lists of what was
 * unreadable, linked outside or empty of pages. A single Gatherer serves the whole call, so its
 * sets of what was seen carry over from path to path and the order of the paths decides which name
 * a file keeps. The sub-folders walked are filtered last, once every folder named is known, since
 * a later path may name a folder walked earlier.
 */
#include "cli/gather_files.h"

#include <set>
#include <utility>

#include "cli/identity_set.h"
#include "convert/page_extensions.h"
#include "platform/file_identity.h"

namespace cli {
namespace {

class Gatherer {
 public:
  Gatherer(const std::vector<std::string>& extensions, bool recursive,
           const std::function<void(const std::string&)>& found)
      : extensions_(extensions), recursive_(recursive), found_(found) {}

  void AddFolder(const std::string& path) {
    // The path must not be empty, as back() reads its last character. The added slash lets the
    // prefixes of the walk be compared with folder and joined to names directly.
    const std::string folder = path.back() == '/' ? path : path + "/";
    const std::size_t before = gathered_.files.size();
    std::vector<platform::Unreadable> unreadable;
    std::vector<std::string> links_out;
    platform::WalkFolders(
        folder, recursive_, visited_,
        [&](const std::string& prefix, const platform::FolderHandle& handle) {
          if (prefix != folder) gathered_.folders.push_back(prefix);
          // Name by name: a folder may hold tens of thousands.
          convert::ForFilesByExtension(
              handle, prefix, extensions_, unreadable,
              [&](std::string_view name) {
                std::string path = prefix + std::string(name);
                if (Fresh(path)) {
                  gathered_.files.Add(prefix, name);
                  if (found_) found_(path);
                }
              },
              &links_out);
        },
        unreadable);
    for (std::string& link : links_out) {
      // insert copies the link into the set before the move empties it, so the test has to come
      // first.
      if (links_out_seen_.insert(link).second) gathered_.links_out.push_back(std::move(link));
    }
    for (platform::Unreadable& entry : unreadable) {
      if (unreadable_seen_.insert(entry.path).second) gathered_.unreadable.push_back(entry);
    }
    // Growth since before shows whether this folder added a file. In a recursive run the
    // sub-folders were walked too, so there is nothing to point out.
    if (!recursive_ && gathered_.files.size() == before) {
      const std::size_t below = platform::ListSubfolders(folder).size();
      if (below != 0) gathered_.pageless.emplace_back(folder, below);
    }
  }

  void AddFile(const std::string& path) {
    if (!Fresh(path)) return;
    gathered_.files.Add(path);
    if (found_) found_(path);
  }
  GatheredFiles Take() { return std::move(gathered_); }

 private:
  // A file reached twice, by any name, comes once; so does a name for nothing.
  bool Fresh(const std::string& path) {
    const auto identity = platform::IdentityOf(path);
    // Without an identity only the spelling can be compared: x.html and ./x.html, both naming
    // nothing, are two entries.
    return identity ? files_seen_.Insert(*identity) : missing_seen_.insert(path).second;
  }

  // Held by reference, like found_, so the caller's objects must outlive the Gatherer.
  const std::vector<std::string>& extensions_;
  const bool recursive_;
  const std::function<void(const std::string&)>& found_;
  std::set<platform::FileIdentity> visited_;
  IdentitySet files_seen_;
  std::set<std::string> missing_seen_;
  std::set<std::string> unreadable_seen_;
  std::set<std::string> links_out_seen_;
  GatheredFiles gathered_;
};

// The folders a path names and every folder above it, by identity.
std::set<platform::FileIdentity> FolderAndAbove(const std::string& path) {
  std::set<platform::FileIdentity> found;
  std::string up = path.back() == '/' ? path : path + "/";
  // From a/b the names tried are a/b/, a/b/../ and a/b/../../, until one has no identity or
  // repeats one already found.
  while (const auto identity = platform::IdentityOf(up)) {
    if (!found.insert(*identity).second) break;  // the root is its own parent
    up += "../";
  }
  return found;
}

}  // namespace

GatheredFiles GatherFiles(const std::vector<std::string>& paths,
                          const std::vector<std::string>& extensions, bool recursive,
                          const std::function<void(const std::string&)>& found) {
  Gatherer gatherer(extensions, recursive, found);
  std::set<platform::FileIdentity> named;
  for (const std::string& path : paths) {
    if (platform::IsFolder(path)) {
      gatherer.AddFolder(path);
      named.merge(FolderAndAbove(path));
    } else {
      gatherer.AddFile(path);
    }
  }
  GatheredFiles gathered = gatherer.Take();
  // A folder named on the command line, or one above it, is where the user
  // stands: it keeps its name.
  std::erase_if(gathered.folders, [&](const std::string& folder) {
    // A folder that no longer has an identity is dropped from the list too.
    const auto identity = platform::IdentityOf(folder);
    return !identity || named.count(*identity) != 0;
  });
  return gathered;
}

}  // namespace cli
