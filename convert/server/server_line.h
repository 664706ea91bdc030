// One line of a site's server configuration (or of a PHP page) that says what
// encoding the server sends a page in.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace convert {

struct ServerLine {
  enum class Kind {
    kDefaultCharset,  // AddDefaultCharset LABEL|On|Off
    kAddCharset,      // AddCharset LABEL .ext...
    kAddType,         // AddType "type; charset=LABEL" .ext...
    kForceType,       // ForceType "type; charset=LABEL"
    kHeader,          // Header set Content-Type "type; charset=LABEL"
    kPhpValue,        // php_value default_charset LABEL
    kSourceEnc,       // CharsetSourceEnc LABEL (the old Cyrillic module)
    kCharsetDefault,  // CharsetDefault LABEL (the same)
    kPhpHeader,       // header('Content-Type: type; charset=LABEL') in a .php page
    kPhpIniSet,       // ini_set('default_charset', 'LABEL') in a .php page
  };
  Kind kind;
  std::size_t line = 0;  // from 1
  // The label's bytes in the file; begin == end where the line names none
  // (AddDefaultCharset On or Off, a type without charset=).
  std::size_t begin = 0, end = 0;
  std::string label;  // as written; "On" and "Off" for AddDefaultCharset
  // AddCharset and AddType: the extensions, lower-cased, without the dot.
  std::vector<std::string> extensions;
  // The <Files> or <FilesMatch> section it stands in, an index into the
  // file's sections; -1 outside any.
  int section = -1;
  // A line whose effect cannot be told from the file alone: inside a section
  // that only the request decides (<If>, <Limit>, ...), or a Header with a
  // condition. It covers what it would cover, and nothing under it is
  // converted.
  bool uncertain = false;
};

// A <Files> or <FilesMatch> section: the file names its lines apply to.
struct FilesSection {
  std::string pattern;
  bool regex = false;  // <FilesMatch>, <Files ~>; else a wildcard
  std::size_t line = 0;
};

}  // namespace convert
