// Where the program keeps its state files.
#pragma once

#include <string>

namespace platform {

// The user's own folder for the program's settings, ending in "/":
// $XDG_CONFIG_HOME/tarvolin/ when that variable holds an absolute path, else
// ~/.config/tarvolin/. Empty when no home folder is known.
std::string UserConfigFolder();

// The folder of the undo journal, ending in "/": $XDG_STATE_HOME/tarvolin/undo/
// when that variable holds an absolute path, else ~/.local/state/tarvolin/undo/.
// Empty when no home folder is known. Read anew at every call.
std::string UserUndoFolder();

// True when this process may create files in folder.
bool IsWritableFolder(const std::string& folder);

// The folder of the state files, ending in "/". A copy run where it was built
// or unpacked keeps its state beside itself, in program_folder, as long as that
// folder can be written. An installed copy, recognised by the file
// install_marker (a path relative to program_folder) that the installation
// puts beside its bin/ folder, and a copy whose folder cannot be written use
// UserConfigFolder() instead, which is created when missing. So does a copy
// whose folder others may write (or that belongs to another user): a link
// planted there would take the state; then problem says why, to be told.
std::string StateFolder(const std::string& program_folder, const std::string& install_marker,
                        std::string* problem = nullptr);

}  // namespace platform
