// The pages a run does not list that link to files it renames: those in the
// listed files' folders and below, which would otherwise be left pointing at
// the old names.
#pragma once

#include <string>
#include <vector>

#include "convert/links/link_rewrite.h"

namespace convert {

struct PagesLinkingIn {
  // Absolute paths, folder by folder, each folder's pages by the extension lines.
  std::vector<std::string> pages;
  // Folders below that could not be read, with the system's reason.
  std::vector<std::string> unread;
};

// Walks the folder of every listed file and its sub-folders at any depth,
// and gives the pages by the extension lines that are not listed (by
// identity) and hold a reference the rewriter would rewrite.
PagesLinkingIn FindPagesLinkingIn(const LinkRewriter& links, const std::vector<std::string>& listed,
                                  const std::vector<std::string>& lines);

}  // namespace convert
