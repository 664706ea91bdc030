// Where a page declares its encoding. Declarations are markup, as browsers
// read them: <meta charset>, <meta http-equiv="Content-Type" content="...;
// charset=...">, the encoding of a leading XML declaration, and @charset at the
// start of a style sheet. Words in text, scripts and other attribute values
// never declare anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page/page_kind.h"

namespace convert {

struct Declaration {
  enum class Kind { kMeta, kXml, kStyleSheet };
  Kind kind;
  // The label's bytes, blanks around it excluded.
  std::size_t begin, end;
  // What the label names; nullopt for a label no encoding has.
  std::optional<Charset> names;
  // A <meta> inside a comment: rewritten with the others, but no browser
  // takes it.
  bool in_comment = false;
};

// Every declaration of the page, in page order. Markup is ASCII in every
// encoding we read, so the bytes are scanned as they are.
std::vector<Declaration> FindDeclarations(std::string_view text, PageKind kind);

// The encoding a browser takes: a UTF-8 byte-order mark first, then the first
// <meta> outside comments that names an encoding, then the XML declaration or
// the style sheet's @charset.
std::optional<Charset> BrowserCharset(std::string_view text,
                                      const std::vector<Declaration>& declarations);

}  // namespace convert
