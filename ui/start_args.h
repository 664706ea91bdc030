// What the window's command line asks for: the help, the version, or a start
// with files (and folders) to list.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct StartArgs {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  // Paths to list, as native bytes, in the order given.
  std::vector<std::string> paths;
  // For kError: the argument not understood.
  std::string unknown;
};

// Reads the arguments after the program's name (Qt's own already taken out).
// "--" ends the options: everything after it is a path.
StartArgs ParseStartArgs(const std::vector<std::string>& args);

// The text --help prints, and the one --version prints.
std::string HelpText();
std::string VersionText();

}  // namespace ui
