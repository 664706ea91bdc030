/*
 * Turns the argument list into a CommandLine holding an action and its options, or a one-line
 * error. The option rows and command rows are first made into getopt's tables; the parse loop then
 * maps each answer back to its row, fills the options and marks the row as given. After the scan
 * the action decides which check follows: one for commands that convert nothing, one for a
 * conversion, with extra refusals when the page comes from standard input. Those checks need the
 * marks, because an option's value alone does not show whether the user wrote it.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <utility>

namespace cli {
namespace {

// A command without a letter is answered by number: --version is row 1 here, so getopt returns
// 0x200 + 1 = 513 for it, while --help returns 'h'.
constexpr CommandRow kCommandRows[] = {
    {"--help", 'h', CommandLine::kHelp, "show this help and exit"},
    {"--version", 0, CommandLine::kVersion, "show the version and exit"},
};

// getopt's answers for the rows: a run option's index, or a command's, above
// any character.
constexpr int kRowValue = 0x100;
// The two ranges stay apart as long as there are fewer than 256 option rows.
constexpr int kCommandValue = 0x200;

// The result carries default options, so nothing parsed before the mistake gets through.
CommandLine UsageError(std::string message) {
  CommandLine result;
  result.action = CommandLine::kUsageError;
  result.error = std::move(message);
  return result;
}

// The actions of the commands that start no run.
constexpr std::pair<unsigned, CommandLine::Action> kCommandActions[] = {
    {convert::kCheckCommand, CommandLine::kCheck},
    {convert::kUndoCommand, CommandLine::kUndo},
    {convert::kListRunsCommand, CommandLine::kListRuns},
};

// A command absent from the table is taken as a plain run.
CommandLine::Action ActionOf(unsigned command) {
  for (const auto& [of, action] : kCommandActions) {
    if (of == command) return action;
  }
  return CommandLine::kRun;
}

// The reverse of ActionOf. The result is used as a bit to test against the commands a row is taken
// by.
unsigned CommandOf(CommandLine::Action action) {
  for (const auto& [command, of] : kCommandActions) {
    if (of == action) return command;
  }
  return convert::kRunCommand;
}

// The rows in the form getopt_long reads: long options and the short ones.
struct GetoptTable {
  std::vector<option> longs;
  std::string shorts = "-:";  // paths in order as they come; a missing value told apart
};

GetoptTable MakeGetoptTable() {
  GetoptTable table;
  const auto rows = convert::OptionRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const convert::OptionRow& row = rows[i];
    // A row without a value name takes no value, whatever its optional flag says.
    const int has_arg = row.value_name == nullptr ? no_argument
                        : row.value_optional      ? optional_argument
                                                  : required_argument;
    // The letter doubles as the answer for the long form, so both spellings lead back to the same
    // row.
    const int value = row.letter != 0 ? row.letter : kRowValue + static_cast<int>(i);
    // The name points into the row's own text just past the "--", which getopt_long expects to be
    // left off.
    table.longs.push_back({row.flag + 2, has_arg, nullptr, value});
    if (row.letter != 0)
      table.shorts += std::string(1, row.letter) + (has_arg == no_argument ? "" : ":");
  }
  for (std::size_t i = 0; i < std::size(kCommandRows); ++i) {
    const CommandRow& row = kCommandRows[i];
    const int value = row.letter != 0 ? row.letter : kCommandValue + static_cast<int>(i);
    table.longs.push_back({row.flag + 2, no_argument, nullptr, value});
    if (row.letter != 0) table.shorts += row.letter;
  }
  // getopt_long finds the end of the list by this row of zeros.
  table.longs.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The option getopt answered with value: a run option's row, or null with
// the command row in command.
const convert::OptionRow* RowOfValue(int value, const CommandRow*& command) {
  // Cleared first, so the caller can tell the two kinds of row apart by this pointer alone.
  command = nullptr;
  const auto rows = convert::OptionRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (value == kRowValue + static_cast<int>(i) ||
        (rows[i].letter != 0 && value == rows[i].letter)) {
      return &rows[i];
    }
  }
  for (std::size_t i = 0; i < std::size(kCommandRows); ++i) {
    if (value == kCommandValue + static_cast<int>(i) ||
        (kCommandRows[i].letter != 0 && value == kCommandRows[i].letter)) {
      command = &kCommandRows[i];
    }
  }
  return nullptr;
}

// How the user wrote the option: its element up to any "=".
std::string WrittenName(const char* element) {
  // "--to=utf-8" gives "--to". Without an "=" the search finds nothing and the whole element is
  // kept, including a cluster of short letters.
  const std::string_view text(element);
  return std::string(text.substr(0, text.find('=')));
}

// True when name is a flag of the rows as written in full (getopt_long also
// takes a prefix, which was never ours).
bool IsFlag(const std::string& name) {
  // Short forms pass here because getopt matches letters exactly. For long ones, "--chec" would be
  // accepted by getopt as "--check" and is turned away by this test.
  if (!name.starts_with("--")) return true;
  for (const convert::OptionRow& row : convert::OptionRows()) {
    if (name == row.flag) return true;
  }
  for (const CommandRow& row : kCommandRows) {
    if (name == row.flag) return true;
  }
  return false;
}

// Each row given on the command line, by the rows' order.
using Given = std::vector<bool>;

// What a command that runs no conversion refuses.
CommandLine CheckCommandOptions(CommandLine command, const Given& given) {
  const unsigned mode = CommandOf(command.action);
  const auto rows = convert::OptionRows();
  std::vector<std::string> taken;
  bool refused = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows that start a command are not options of it, so they are neither listed nor refused.
    if (rows[i].starts != 0) continue;
    // Collected whether given or not, because the refusal names everything the command does take.
    if ((rows[i].taken_by & mode) != 0) {
      taken.push_back("'" + std::string(rows[i].flag) + "'");
    } else {
      refused = refused || given[i];
    }
  }
  const std::string name =
      convert::FlagText(command.action == CommandLine::kCheck  ? "{check}"
                        : command.action == CommandLine::kUndo ? "{undo}"
                                                               : "{list_runs}");
  if (refused && !taken.empty()) {
    std::string list;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      // Three entries read "'a', 'b' and 'c'"; two read "'a' and 'b'".
      list += (i == 0 ? "" : i + 1 == taken.size() ? " and " : ", ") + taken[i];
    }
    return UsageError("'" + name + "' takes only " + list);
  }
  if (refused) return UsageError("'" + name + "' takes no other option");
  Options& options = command.options;
  if (command.action == CommandLine::kCheck) {
    if (options.paths.empty()) return UsageError("no PATH given");
    return command;
  }
  const bool undo = command.action == CommandLine::kUndo;
  // Undo may come without a PATH, but the listing of runs refuses one.
  if (!undo && !options.paths.empty()) return UsageError("'" + name + "' takes no PATH");
  // The parse loop puts every bare argument among the paths. For undo they name runs, so they are
  // moved over and the paths left empty.
  if (undo) options.undo_runs = options.paths;
  options.paths.clear();
  return command;
}

// What the filter, the one PATH "-", refuses: the options without a reason
// of their own in one line, then each with its own.
std::string FilterRefusal(const Given& given) {
  const auto rows = convert::OptionRows();
  std::vector<std::string> plain;
  bool plain_given = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row with a reason of its own is left for the second loop, so its message is not lost in
    // the general list.
    if (rows[i].starts != 0 || (rows[i].taken_by & convert::kFilterCommand) != 0 ||
        rows[i].filter_refusal != nullptr) {
      continue;
    }
    plain.push_back(rows[i].flag);
    plain_given = plain_given || given[i];
  }
  // One such option is enough to print the whole list, which spares the user finding the others
  // one at a time.
  if (plain_given) {
    std::string list;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == plain.size() ? " or " : ", ") + plain[i];
    }
    return "'-' (standard input) takes no " + list;
  }
  // Follows the order of the rows, not of the command line, and reports the first refusal alone.
  // An empty string means that nothing is refused.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (given[i] && rows[i].filter_refusal != nullptr &&
        (rows[i].taken_by & convert::kFilterCommand) == 0) {
      return convert::FlagText(rows[i].filter_refusal);
    }
  }
  return {};
}

// Conflicts between options are reported before a missing PATH, and both before the rules for
// standard input.
CommandLine CheckRunOptions(CommandLine command, const Given& given) {
  const Options& options = command.options;
  if (std::string conflict = convert::OptionsConflict(options); !conflict.empty()) {
    return UsageError(std::move(conflict));
  }
  if (options.paths.empty()) return UsageError("no PATH given");
  // Looks for "-" anywhere among the paths, so it is also caught beside other files. "./-" does
  // not match and names a file.
  const bool reads_input =
      std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end();
  if (!reads_input) return command;
  if (options.paths.size() > 1) {
    return UsageError("'-' (standard input) takes no other PATH; name a file '-' as ./-");
  }
  if (std::string refusal = FilterRefusal(given); !refusal.empty()) {
    return UsageError(std::move(refusal));
  }
  return command;
}

}  // namespace

// The rows are constant data of the program, so the span stays valid after the call.
std::span<const CommandRow> CommandRows() {
  return kCommandRows;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // getopt takes the first element for the program name and starts reading at the second.
  std::vector<std::string> owned{"tarvolin-recode"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings, so the list must not grow or change from here on.
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(owned.size());
  const GetoptTable table = MakeGetoptTable();

  CommandLine result;
  Options& options = result.options;
  // Unlike the window, the command line keeps each page's own line breaks.
  options.line_breaks = convert::LineBreaks::kKept;
  // One mark for each option row, at the same index as the row.
  Given given(convert::OptionRows().size(), false);
  optind = 0;  // a fresh scan, whatever an earlier one left
  // getopt would print its own messages otherwise; here the error is returned to the caller.
  opterr = 0;
  for (;;) {
    // Noted before the call, which moves optind on, past a separate value too. On the first pass
    // optind is still 0, hence the lower bound of 1.
    const int element = std::max(optind, 1);
    const int value =
        getopt_long(argc, argv.data(), table.shorts.c_str(), table.longs.data(), nullptr);
    if (value == -1) break;
    // The leading "-" in the short options makes getopt hand over a bare argument as 1, in its
    // place among the options.
    if (value == 1) {
      options.paths.emplace_back(optarg);
      continue;
    }
    const std::string name = WrittenName(argv[element]);
    const bool long_form = std::string_view(argv[element]).starts_with("--");
    // For '?', optopt tells two mistakes apart: it is 0 for an unknown long option and the
    // option's own number for a long one given a value it does not take. "--version=1" leaves 513
    // and falls through to the next message. An unknown letter sets optopt too, so the short form
    // is tested as well.
    if (!IsFlag(name) || (value == '?' && (optopt == 0 || !long_form))) {
      return UsageError("unrecognised option '" + name + "'");
    }
    if (value == '?') return UsageError("option '" + name + "' takes no value");
    if (value == ':') return UsageError("option '" + name + "' needs a value");
    const CommandRow* command = nullptr;
    const convert::OptionRow* row = RowOfValue(value, command);
    // Help and version win at once: what was read before is dropped and what follows is not looked
    // at, so "--help --bogus" still shows the help.
    if (command != nullptr) return {command->action, {}, {}};
    // The row's distance from the start of the table is its index, which relies on OptionRows
    // giving the same storage at each call.
    given[static_cast<std::size_t>(row - convert::OptionRows().data())] = true;
    if (row->starts != 0) {
      result.action = ActionOf(row->starts);
      // A value attached to a command joins the paths, so it is treated like one written after it.
      if (optarg != nullptr) options.paths.emplace_back(optarg);
    } else if (row->on != nullptr) {
      options.*(row->on) = true;
    } else if (std::string wrong = row->take(optarg != nullptr ? optarg : "", options);
               !wrong.empty()) {
      return UsageError(convert::FlagText(wrong));
    }
  }
  // The scan stops at "--" with optind just past it; the rest are paths even if they begin with a
  // dash.
  for (int i = optind; i < argc; ++i) options.paths.emplace_back(argv[i]);
  if (result.action != CommandLine::kRun) return CheckCommandOptions(std::move(result), given);
  return CheckRunOptions(std::move(result), given);
}

// Relies on the parse having refused "-" beside other paths for a run, so one element is all there
// is to test.
bool IsFilter(const Options& options) {
  return options.paths.size() == 1 && options.paths.front() == "-";
}

}  // namespace cli
