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
  // As a browser takes it: a byte-order mark, then what the server sends,
  // then the page's own declarations. A label the rules do not know counts
  // as none.
  std::optional<Charset> declared;
  textlib::Detection found;
  // What the server sends, where no byte-order mark overrides it.
  std::optional<Charset> served;
  // What the page itself declares (its byte-order mark, its <meta>).
  std::optional<Charset> in_page;
};

// How much of the content is read: the whole page, or its opening (enough to
// tell that a declaration is surely wrong, at a bounded cost a page).
enum class ContentRead { kWhole, kOpening };

// served: the charset the server sends the page in, if any.
PageEncoding EncodingOfPage(const Document& doc, std::optional<Charset> served = std::nullopt,
                            ContentRead read = ContentRead::kWhole);

// The encoding a browser takes, without reading the content.
std::optional<Charset> DeclaredCharset(const Document& doc, std::optional<Charset> served);

// True when the server sends another encoding than the page declares.
bool ServerDisagrees(const PageEncoding& page);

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
Source ChooseSource(const Document& doc, bool detect, std::optional<Charset> served = std::nullopt);
// The same for a page whose encoding was read already.
Source ChooseSource(const PageEncoding& page, bool detect);

}  // namespace convert
