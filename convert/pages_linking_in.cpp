/*
 * Looks for pages outside a run's list whose links the run would change. It gathers the identities
 * and folders of the listed files, walks those folders, and tries the link rewriter on each
 * unlisted page that an extension line matches. The rewritten text is not kept: a count above zero
 * is what puts the page in the result.
 */
#include "convert/pages_linking_in.h"

#include <cstring>
#include <set>

#include "convert/batch.h"
#include "convert/links/run_links.h"
#include "convert/page_extensions.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"

namespace convert {

PagesLinkingIn FindPagesLinkingIn(const LinkRewriter& links, const std::vector<std::string>& listed,
                                  const std::vector<std::string>& lines) {
  std::set<platform::FileIdentity> in_list;
  std::set<std::string> folders;
  for (const std::string& path : listed) {
    if (const auto identity = platform::IdentityOf(path)) in_list.insert(*identity);
    // The path is made absolute before it is split, so the pages built from this folder have
    // absolute paths too.
    const std::string folder = platform::FolderPart(platform::AbsolutePath(path));
    if (!folder.empty()) folders.insert(folder);
  }
  PagesLinkingIn found;
  std::set<platform::FileIdentity> visited;
  std::vector<platform::Unreadable> unreadable;
  std::string room;
  std::string rewritten;
  // The set is sorted, so "/a/" comes before "/a/b/", and visited is handed on from walk to walk.
  for (const std::string& top : folders) {
    platform::WalkFolders(
        top, true, visited,
        [&](const std::string& folder, const platform::FolderHandle& handle) {
          ForFilesByExtension(handle, folder, lines, unreadable, [&](std::string_view name) {
            const std::string page = folder + std::string(name);
            const auto identity = platform::IdentityOf(page);
            // Compared by identity rather than by path, so a listed file reached under another
            // spelling is still known as listed.
            if (!identity || in_list.contains(*identity)) return;
            std::optional<std::string> text;
            try {
              // room lends its buffer to the read and gets it back after the rewrite, to spare an
              // allocation for each page. The early returns lose only that buffer.
              text = platform::ReadRegularFile(page, kBatchPageLimit, std::move(room));
            } catch (const std::exception&) {
              return;  // the run reads it again and says why, if it is to be rewritten
            }
            if (!text) return;
            if (RewriteRunLinks(links, *text, page, rewritten) > 0) {
              in_list.insert(*identity);  // a page two lines match is taken once
              found.pages.push_back(page);
            }
            room = std::move(*text);
          });
        },
        unreadable);
  }
  for (const platform::Unreadable& folder : unreadable) {
    found.unread.push_back(folder.path + ": " + std::strerror(folder.error));
  }
  return found;
}

}  // namespace convert
