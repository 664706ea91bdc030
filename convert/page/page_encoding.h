// What a page declares set against what its content reads as: the verdict of
// a site check, and the encoding the batch converts from when asked to trust
// the content.
#pragma once

#include <optional>
#include <string>

#include "convert/page/charset.h"
#include "convert/page/document.h"
#include "textlib/detect.h"

namespace convert {

struct PageEncoding {
  std::optional<Charset> declared;  // a label the rules do not know counts as none
  textlib::Detection found;
};

PageEncoding EncodingOfPage(const Document& doc);

enum class Verdict {
  kOk,          // declares an encoding its content does not contradict
  kMismatch,    // its content reads, clearly, as another encoding
  kUndeclared,  // declares none, and its content reads as an encoding
  kAscii,       // no byte outside ASCII
  kUnknown,     // declares none, and its content tells nothing sure
};

Verdict VerdictOf(const PageEncoding& page);

// The label a page declares, or "" when none.
std::string DeclaredName(const PageEncoding& page);

// Where a page is converted from. by_content: the content chose it against
// or without a declaration, so the page is to declare the target afterwards
// even when it is already in it.
struct Source {
  std::optional<Charset> from;
  bool by_content = false;
};

// Where a page is read from by its content: the content's reading where it
// contradicts the declaration or stands for a missing one; otherwise (ASCII,
// unknown) the declaration.
Source SourceOf(const PageEncoding& page);

// With detect off the declaration alone decides; with it, SourceOf.
Source ChooseSource(const Document& doc, bool detect);
// The same for a page whose encoding was read already.
Source ChooseSource(const PageEncoding& page, bool detect);

}  // namespace convert
