// Keeps a site's links working when the batch saves its files under new
// names: references to a renamed file are rewritten to its new name.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace convert {

// The files a run saves under another name: old path -> new path, native
// bytes, the two differing in the file name alone.
using Renames = std::map<std::string, std::string>;

// The renames of a run over files: every file whose saved_path (such as
// LowerCasedPath) differs from its own, unless will_rename, when given, says
// the batch will not rename it (a missing file, another file under the name).
Renames RenamesOfRun(
    const std::vector<std::string>& files,
    const std::function<std::string(const std::string&)>& saved_path,
    const std::function<bool(const std::string& from, const std::string& to)>& will_rename = {});

// Made once for a run from its renames, then handed each page: Rewrite
// changes nothing in the rewriter, so pages may be rewritten on several
// threads at once. Paths are matched by their words ("a/./b" is "a/b"), so
// the pages and the renames must name folders the same way (all absolute, or
// all relative to one folder).
class LinkRewriter {
 public:
  // folders: renamed folders, old path -> new path (no "/" at the end), each
  // in the folder it stood in: a reference through one follows it. With
  // utf8_names the new names are UTF-8, written raw only into a UTF-8 page.
  explicit LinkRewriter(const Renames& renames, const Renames& folders = {},
                        bool utf8_names = false);

  // Rewrites in text (a page in any encoding where ASCII bytes are ASCII)
  // each relative reference that names a renamed file: its file name part
  // becomes the new name, every other byte stays. page_path is where the page
  // will be saved; one ending in ".css" (any case) is read as a style sheet.
  // A page's relative <base href> is resolved from page_path, and its
  // references from there; under a base that is no file path (a scheme, a
  // host, the server's root) they are left alone. Returns how many
  // references were rewritten; text is untouched when none. page_utf8: the
  // page is read as UTF-8 (else a UTF-8 new name is percent-escaped).
  std::size_t Rewrite(std::string& text, std::string_view page_path, bool page_utf8 = false) const;
  // The same, leaving text alone: when any reference is rewritten, out
  // receives the new page. base_elsewhere, when given, tells whether the
  // page's references were left alone for their base.
  std::size_t RewriteInto(std::string_view text, std::string_view page_path, std::string& out,
                          bool* base_elsewhere = nullptr, bool page_utf8 = false) const;

  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  // Normalized old path -> new file name.
  using NewNames = std::unordered_map<std::string, std::string, PathHash, std::equal_to<>>;

 private:
  NewNames new_names_;
  bool folders_ = false;     // references are followed step by step
  bool utf8_names_ = false;  // new names raw only in UTF-8 pages
};

}  // namespace convert
