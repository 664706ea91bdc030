// File names that a careless program would split, run, cut or refuse: each is
// a valid name on Linux and must only ever name its file.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace testing_support {

struct HostileName {
  const char* label;
  std::string name;  // a file name (no "/"), ending in ".htm"
  // A list file holds one path per line, so a name with a line break comes
  // back from it as two entries.
  bool fits_a_line = true;
};

inline std::vector<HostileName> HostileNames() {
  return {
      {"blanks", "  two  blanks  .htm"},
      {"quotes", "say \"hi\" it's.htm"},
      {"semicolons", "a;touch pwned;.htm"},
      {"command substitution", "$(touch pwned).htm"},
      {"back-quotes", "`touch pwned`.htm"},
      {"line break", "line\nbreak.htm", false},
      {"leading dash", "-rf.htm"},
      {"not UTF-8", "\xCF\xF0\xE8\xE2\xE5\xF2 \xFF.htm"},  // Windows-1251 and a stray byte
      {"255 bytes", std::string(251, 'n') + ".htm"},
  };
}

// Makes folders under base (which ends in "/") until the path of a file in the
// deepest one, with a name of name_length bytes, is length bytes long; returns
// that folder, ending in "/". Empty when a folder could not be made.
inline std::string DeepFolder(std::string base, std::size_t length, std::size_t name_length) {
  while (base.size() + name_length < length) {
    const std::size_t room = length - name_length - base.size() - 1;  // less the "/"
    base += std::string(room > 200 ? 200 : room, 'd') + "/";
    if (::mkdir(base.c_str(), 0755) != 0) return {};
  }
  return base;
}

}  // namespace testing_support
