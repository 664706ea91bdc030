/*
 * Splits paths at their last "/" and makes relative ones absolute by joining text; links and ".."
 * in them stay unresolved.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace platform {

std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramFolder() {
  std::string exe(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0) return {};
  exe.resize(static_cast<std::size_t>(n));
  return FolderPart(exe);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string folder(4096, '\0');
  // ERANGE means the buffer is too small, so it doubles; after any other failure the caller gets
  // the path back still relative.
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  std::string_view rest = path;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  // The root already ends in "/": "./a" becomes "/a" there, but "/home/a" in "/home".
  return folder + (folder == "/" ? "" : "/") + std::string(rest);
}

}  // namespace platform
