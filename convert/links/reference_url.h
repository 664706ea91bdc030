// Reading a relative reference the way a browser does, as far as it names a
// file: where that file lies and which bytes of the reference are its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

// The path with "." and ".." steps and repeated "/" taken out, by its words
// alone (as a browser treats a URL); leading ".." of a relative path stay.
// The part after the last "/" is kept as it is. Written into out.
void NormalizePath(std::string_view path, std::string& out);

// Where a reference's file name stands.
struct ReferenceName {
  std::size_t begin = 0;  // the name's bytes in the reference, as written
  std::size_t end = 0;
  std::size_t in_path = 0;  // where the decoded name starts in the resolved path
};

// A folder step of a reference, one that names a folder the file lies in.
struct ReferenceStep {
  std::size_t begin = 0;  // its bytes in the reference, as written
  std::size_t end = 0;
  std::size_t in_path = 0;   // its decoded words in the resolved path
  std::size_t path_end = 0;  // the folder's path ends there (before its "/")
};

// Resolves a relative reference to a file against folder (a normalized path
// ending in "/", or empty for the current folder) into path, decoding its
// percent-escapes and, for an attribute value, its character references. The
// "?query" and "#fragment" are not part of the file. False for anything else
// and for whatever could be read more than one way: a scheme ("http:",
// "mailto:", a drive "C:"), "//host", a path from the server's root ("/x",
// whose root the file system does not tell), a folder, a reference to the page
// itself, an escaped "/", a tab or line break, an unknown character reference.
// With steps, also gives the folder steps as written that the resolved path
// passes through ("a/../b" passes through b alone).
bool ResolveReference(std::string_view reference, bool in_attribute, std::string_view folder,
                      std::string& path, ReferenceName& name,
                      std::vector<ReferenceStep>* steps = nullptr);

// Appends new_name written the way raw_name (a reference's name part, which
// reads as old_name) is written: its bytes are kept where the names agree,
// a changed byte takes the form (raw or percent-escape) of the one it
// replaces, and a byte that could not stand raw in a URL is escaped. Without
// raw_high, no byte above ASCII of the result stands raw: each is escaped.
void AppendRenamed(std::string& out, std::string_view raw_name, bool in_attribute,
                   std::string_view old_name, std::string_view new_name, bool raw_high = true);

}  // namespace convert
