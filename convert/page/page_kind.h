// What kind of file a page is, by its name: it decides where the page may
// declare its encoding and which escapes fit in it.
#pragma once

#include <string>

namespace convert {

enum class PageKind {
  kHtml,    // markup: references in text, script and style escapes inside
  kCss,     // a style sheet
  kScript,  // a script file
  kPlain,   // plain text: no escape at all
};

PageKind PageKindOf(const std::string& path);

}  // namespace convert
