// What a folder's .htaccess tells the server about the encoding of the pages
// it sends, as Apache reads the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/server/server_line.h"

namespace convert {

struct Htaccess {
  std::vector<ServerLine> lines;  // in file order
  std::vector<FilesSection> sections;
};

// The declaring lines of an .htaccess file's text. Directive names are read
// in any letter case; a line continued by a backslash counts as the line it
// starts on; <IfModule> sections are read through, as if the module were
// there.
Htaccess ReadHtaccess(std::string_view text);

// The label that "type; charset=LABEL" holds, with its bounds within value;
// nullopt when it holds no charset=.
struct LabelSpan {
  std::size_t begin, end;
};
std::optional<LabelSpan> CharsetParameter(std::string_view value);

// True when a file named name falls in the section: its wildcard or regular
// expression matches the whole name (a regular expression anywhere in it,
// as Apache's).
bool SectionMatches(const FilesSection& section, const std::string& name);

}  // namespace convert
