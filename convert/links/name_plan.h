// The names a run that moves legacy names to UTF-8 gives its files and
// folders, decided before its first write: the batch saves under them, the
// folders are renamed after the pages, and every page's links follow both.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "convert/links/link_rewrite.h"

namespace convert {

// Why a name that is not UTF-8 stays as it is.
enum class NameKept {
  kNo,
  kUnsure,  // no encoding reads it surely
  kTaken,   // something else already has the new name
  kShared,  // another file or folder of the run would take the same new name
};

struct PlannedName {
  std::string listed;  // as it was given (a folder without its "/" at the end)
  std::string from;    // from the root
  std::string to;      // where it goes; from itself when it keeps its name
  NameKept kept = NameKept::kNo;
  std::string wanted;      // for kTaken and kShared: the path it would take
  bool case_kept = false;  // asked to lower-case it, no reading was sure
};

class NamePlan {
 public:
  // files: as listed (each a regular file, or left alone); folders: the
  // folders whose names may change, any order. Each file's name is read in
  // UTF-8 (lower-cased after that when lowercase is set); folders keep their
  // case. A name is never given to two, nor over anything that exists.
  NamePlan(const std::vector<std::string>& files, const std::vector<std::string>& folders,
           bool lowercase);

  // The plan for the file at path (as listed, or following an earlier
  // rename); a file the plan does not know keeps its name.
  PlannedName OfFile(const std::string& path) const;
  // Each folder's plan, the deepest first: the order to rename them in, so
  // that each is still found under the names of the folders above it.
  const std::vector<PlannedName>& Folders() const { return folders_; }
  // The rewriter every page of the run uses.
  LinkRewriter Links() const;
  // True when no file or folder moves.
  bool Empty() const;

 private:
  std::unordered_map<std::string, PlannedName> files_;  // by absolute path
  std::vector<PlannedName> folders_;
};

}  // namespace convert
