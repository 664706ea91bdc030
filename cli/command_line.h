// The command line of tarvolin-recode: what it asks for, or why it is wrong.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/run_options.h"

namespace cli {

// What the user asked of a run, and the paths it names.
struct Options : convert::RunOptions {
  // kUndo: the runs to take back, or a PATH whose newest run is taken; none
  // for the newest run of pages in the working folder.
  std::vector<std::string> undo_runs;
  std::vector<std::string> paths;
};

struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kUsageError, kUndo, kListRuns, kCheck };
  Action action = kRun;
  Options options;
  std::string error;  // for kUsageError: one line, no program name
};

// True when the one PATH is "-": a page from standard input to standard output.
bool IsFilter(const Options& options);

// Reads the arguments after the program name. Options and paths may mix; "--"
// ends the options, so a path may begin with a dash.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

using convert::ParseEncoding;
using convert::ParseExtensions;

// The program's own options besides the run's: each returns at once.
struct CommandRow {
  const char* flag;
  char letter;  // its short form, or 0
  CommandLine::Action action;
  const char* help;
};
std::span<const CommandRow> CommandRows();

// The text of --help: its options part built from the rows.
std::string HelpText();

}  // namespace cli
