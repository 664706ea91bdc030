// What a PHP page tells the server about its own encoding: header() calls
// that send a Content-Type with charset=, and ini_set('default_charset', ...).
#pragma once

#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page/document.h"
#include "convert/server/server_line.h"

namespace convert {

// The declaring calls in the page's PHP code (between <?php or <? and ?>), in
// page order, each with its line and the bounds of its label in the page. A
// call whose argument is not a plain string literal (a variable, a
// concatenation) is uncertain.
std::vector<ServerLine> FindPhpDeclarations(std::string_view page);

// Makes every certain call of the page name charset, each label replaced
// whole by the encoding's name. True when the text changed.
bool RewritePhpDeclarations(Document& doc, Charset charset);

}  // namespace convert
