/*
 * Chooses where state goes: beside the program for a copy run in place, else in the user's config
 * folder. Both user folders come from an absolute environment variable or, failing that, from the
 * home folder, and an empty string means that none is known. Only StateFolder creates folders; the
 * undo path is just returned.
 */
#include "platform/state_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_identity.h"
#include "platform/file_io.h"

namespace platform {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  // Reached when HOME is unset or not absolute.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

std::string WithSlash(std::string folder) {
  // An empty folder stays empty: a slash added to it would name the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Creates folder and the folders above it that are missing, readable by the
// user alone: the state names the user's files.
void MakeFolders(const std::string& folder) {
  // Starting at 1 skips the root's slash. Each later slash ends one folder, so "/home/u/.config/"
  // makes /home, /home/u and /home/u/.config. The last is made only because the path ends in "/".
  // Folders already there make mkdir fail harmlessly.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  }
}

}  // namespace

std::string UserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return WithSlash(config) + "tarvolin/";
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return WithSlash(home) + ".config/tarvolin/";
}

std::string UserUndoFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return WithSlash(state) + "tarvolin/undo/";
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return WithSlash(home) + ".local/state/tarvolin/undo/";
}

bool IsWritableFolder(const std::string& folder) {
  struct stat st;
  // Creating a file takes both write and search permission, judged here for the effective user.
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string StateFolder(const std::string& program_folder, const std::string& install_marker,
                        std::string* problem) {
  const bool installed =
      !program_folder.empty() && IsRegularFile(WithSlash(program_folder) + install_marker);
  // A folder refused here sets problem and falls through to the user's folder.
  if (!installed && IsWritableFolder(program_folder)) {
    const std::string why = OwnFolderProblem(program_folder);
    if (why.empty()) return WithSlash(program_folder);
    if (problem != nullptr) *problem = WithSlash(program_folder) + ": " + why;
  }
  const std::string config = UserConfigFolder();
  if (config.empty()) return WithSlash(program_folder);
  MakeFolders(config);
  return config;
}

}  // namespace platform
