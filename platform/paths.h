// Path helpers and the program's own folder.
#pragma once

#include <string>

namespace platform {

// The path up to and including its last "/"; empty when it holds none.
std::string FolderPart(const std::string& path);

// The path after its last "/".
std::string NamePart(const std::string& path);

// The path from the root: a relative one is taken from the working folder.
std::string AbsolutePath(const std::string& path);

// The folder of the running executable as the system reports it, ending in "/".
// Empty when the system cannot tell.
std::string ProgramFolder();

}  // namespace platform
