// The command line of tarvolin-recode: what it asks for, or why it is wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page_extensions.h"

namespace cli {

struct Options {
  std::optional<convert::Charset> target;
  bool lowercase_names = false;
  // Move file names (and, with recursive, sub-folder names) that are not
  // UTF-8 to UTF-8; without a target, pages keep their encoding.
  bool names_to_utf8 = false;
  bool letters_only = false;
  bool recursive = false;
  bool dry_run = false;
  bool quiet = false;
  // Convert a page whose content contradicts its declaration, or that
  // declares nothing, from the encoding its content reads as.
  bool detect = false;
  // Repair text decoded twice; without a target each page keeps its encoding.
  bool repair = false;
  bool no_journal = false;  // keep no undo journal of the run
  // Write every line break as CR LF, as the window does; without it each page
  // keeps its own breaks.
  bool crlf = false;
  bool no_sync = false;  // leave flushing the pages and the journal to the system
  std::string undo_run;  // kUndo: the run to take back; empty for the last
  int jobs = 0;          // files worked on at once; 0 lets the program choose
  // Extensions taken from folders, without the dot, in the order given.
  std::vector<std::string> extensions = convert::DefaultExtensions();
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

// A label of an encoding (windows-1251, cp1251, koi8-r, utf-8, ...) or koi8r,
// in any letter case.
std::optional<convert::Charset> ParseEncoding(std::string_view name);

// A comma-separated extension list, each item read like a line of the window's
// extension list: blanks around it and one leading dot dropped, empty items
// passed over.
std::vector<std::string> ParseExtensions(std::string_view list);

// The text of --help.
std::string HelpText();

}  // namespace cli
