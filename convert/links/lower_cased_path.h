// The name a file takes when a run lower-cases names: the batch saves under it
// and the link rewriter points references at it, so both must agree.
#pragma once

#include <string>

namespace convert {

struct CasedPath {
  std::string path;
  // The name is neither UTF-8 nor surely in one 8-bit encoding, so it kept
  // its case: lower-casing it in the wrong encoding would upper-case it.
  bool case_kept = false;
};

// The path with only its file name lower-cased: by the Unicode rules for a
// UTF-8 name; for any other, in the 8-bit encoding its letters read as (the
// one whose reading gives words of one case, or a capital and small letters;
// the detector chooses among several), or not at all when none reads surely.
CasedPath LowerCaseFileName(const std::string& path);

// LowerCaseFileName's path alone.
std::string LowerCasedPath(const std::string& path);

}  // namespace convert
