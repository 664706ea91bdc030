// What a run that saves files under lower-cased names knows before its first
// write: which files it will rename, so that every page's links can follow.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/links/link_rewrite.h"

namespace convert {

// The rewriter for a run over files saving under lower-cased names, keyed by
// absolute paths; null when the run renames no file. A file that is missing,
// or whose new name another file holds already, is not counted as renamed:
// the batch will not rename it.
std::unique_ptr<const LinkRewriter> LinksOfRun(const std::vector<std::string>& files);

// Rewrites text's references to the files the rewriter knows as renamed, for
// a page saved at saved_path (as listed, relative or absolute). Returns the
// count; out then holds the new page. base_elsewhere and page_utf8 as for
// RewriteInto.
std::size_t RewriteRunLinks(const LinkRewriter& links, std::string_view text,
                            const std::string& saved_path, std::string& out,
                            bool* base_elsewhere = nullptr, bool page_utf8 = false);

}  // namespace convert
