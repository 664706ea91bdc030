/*
 * Builds a run's link rewriter from its file list, then applies it page by page. Both steps make
 * paths absolute first, so a page listed by a relative path still matches the rewriter's keys.
 */
#include "convert/links/run_links.h"

#include "convert/links/lower_cased_path.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace convert {

std::unique_ptr<const LinkRewriter> LinksOfRun(const std::vector<std::string>& files) {
  std::vector<std::string> absolute;
  absolute.reserve(files.size());
  for (const std::string& file : files) absolute.push_back(platform::AbsolutePath(file));
  const Renames renames =
      RenamesOfRun(absolute, LowerCasedPath, [](const std::string& from, const std::string& to) {
        if (!platform::IsRegularFile(from)) return false;
        const auto taken = platform::IdentityOf(to);
        // A target without an identity is free. One with the source's own identity, as on a file
        // system that ignores case, is the same file, so it still counts as a rename.
        return !taken || taken == platform::IdentityOf(from);
      });
  if (renames.empty()) return nullptr;
  return std::make_unique<const LinkRewriter>(renames);
}

std::size_t RewriteRunLinks(const LinkRewriter& links, std::string_view text,
                            const std::string& saved_path, std::string& out, bool* base_elsewhere,
                            bool page_utf8) {
  return links.RewriteInto(text, platform::AbsolutePath(saved_path), out, base_elsewhere,
                           page_utf8);
}

}  // namespace convert
