// What the web server sends a page as: its charset, read from the site's
// .htaccess files (the page's folder and those above it, up to the site's
// root) and, for a PHP page, from its own code.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/server/htaccess.h"
#include "convert/server/server_line.h"

namespace convert {

// The line that decides the charset the server sends a page in.
struct ServedDeclaration {
  std::string file;  // the .htaccess (or the page itself), as the page's path names it
  std::string absolute_file;
  ServerLine line;
  std::optional<Charset> names;  // nullopt for a label no encoding has
  bool in_page = false;          // a call in the page's own PHP code
};

// "windows-1251 by site/.htaccess line 3": what a message says of it.
std::string ServedText(const ServedDeclaration& served);

// The folders an .htaccess may stand in for a page in folder (absolute,
// ending in "/"), the page's own first, up to the site's root: the first
// folder named public_html, htdocs or www, else the file system's root.
std::vector<std::string> SiteFolders(const std::string& folder);

// path from the root, "." and ".." taken away.
std::string CleanAbsolutePath(const std::string& path);

// The extensions a server reads off a file name, lower-cased, in order: every
// part after a dot ("a.ru.html": ru, html).
std::vector<std::string> NameExtensions(const std::string& name);

class SiteServer {
 public:
  // The declaration the server sends page under, nullopt when it sends no
  // charset (or AddDefaultCharset Off leaves it without one). page_text is
  // the page's text, read for a PHP page's own calls.
  std::optional<ServedDeclaration> ServedFor(const std::string& page,
                                             std::string_view page_text) const;

  struct Folder {
    std::string path;  // absolute, ending in "/"
    std::string text;  // its .htaccess, empty when it has none
    Htaccess read;
    bool exists = false;
  };
  // A folder's .htaccess (absolute, ending in "/"), read once.
  std::shared_ptr<const Folder> FolderOf(const std::string& folder) const;

 private:
  mutable std::mutex lock_;
  mutable std::map<std::string, std::shared_ptr<const Folder>> folders_;
};

}  // namespace convert
