// Makes a page declare its encoding: its declarations rewritten, or one added
// where it has none.
#pragma once

#include <string>
#include <string_view>

#include "convert/page/charset.h"
#include "convert/page/document.h"

namespace convert {

// text with <meta charset="NAME"> just after its <head> tag; without one, at
// the top but after a byte-order mark, an XML declaration and a doctype, which
// must stay first.
std::string WithCharsetMeta(std::string_view text, Charset charset);

// Rewrites the page's declarations to name charset, and when the page then
// declares none, adds one that fits its kind: the <meta> to a page of markup,
// @charset to a style sheet, nothing to a script or plain text. True when the
// text changed.
bool DeclareCharset(Document& doc, Charset charset);

}  // namespace convert
