/*
 * Sorts a path into a page kind by its extension in any case, with markup for whatever is not
 * recognised.
 */
#include "convert/page/page_kind.h"

#include <algorithm>

#include "platform/paths.h"
#include "textlib/char_class.h"

namespace convert {

PageKind PageKindOf(const std::string& path) {
  const std::string name = platform::NamePart(path);
  const std::size_t dot = name.rfind('.');
  // Without the npos case dot + 1 would wrap to 0, and a file named just "css" would count as a
  // style sheet.
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), textlib::LowerAscii);
  if (ext == "css") return PageKind::kCss;
  if (ext == "js") return PageKind::kScript;
  if (ext == "txt" || ext == "text") return PageKind::kPlain;
  return PageKind::kHtml;
}

}  // namespace convert
