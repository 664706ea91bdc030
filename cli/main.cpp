// tarvolin-recode: the window's batch from the command line.
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/check_run.h"
#include "cli/command_line.h"
#include "cli/filter_run.h"
#include "cli/recode_run.h"
#include "cli/undo_command.h"
#include "convert/batch_runner.h"
#include "convert/run_options.h"
#include "convert/run_setup.h"
#include "platform/console.h"
#include "platform/open_files.h"

int main(int argc, char* argv[]) {
  // Called ahead of everything else so that it holds for each action below, the filter included.
  platform::IgnoreFileSizeSignal();
  const cli::CommandLine command =
      cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Help, version and a usage error end here, before any journal folder is looked up. Exit code 2
  // sets a wrong command line apart from the 1 returned below when there is no place for the
  // journal.
  switch (command.action) {
    case cli::CommandLine::kHelp:
      std::cout << cli::HelpText();
      return 0;
    case cli::CommandLine::kVersion:
      std::cout << "tarvolin-recode " TARVOLIN_VERSION "\n";
      return 0;
    case cli::CommandLine::kUsageError:
      std::cerr << "tarvolin-recode: " << command.error
                << "\nTry 'tarvolin-recode --help' for more information.\n";
      return 2;
    case cli::CommandLine::kCheck:
    case cli::CommandLine::kRun:
    case cli::CommandLine::kUndo:
    case cli::CommandLine::kListRuns:
      break;
  }
  // The filter leaves before the interrupt flag and the RunContext are set up, so it works on the
  // two standard streams without needing a home folder.
  if (command.action == cli::CommandLine::kRun && cli::IsFilter(command.options)) {
    return cli::RunFilter(command.options, STDIN_FILENO, STDOUT_FILENO, std::cerr);
  }
  // The context carries this flag's address, so it must outlive the run; it does, since each run
  // returns before main does.
  std::atomic<bool> interrupted{false};
  platform::CatchInterrupts(interrupted);
  const cli::Options& options = command.options;
  // Undo and listing need the journal whatever no_journal says; a check does not use one.
  const bool journaled = command.action == cli::CommandLine::kUndo ||
                         command.action == cli::CommandLine::kListRuns ||
                         (command.action == cli::CommandLine::kRun && !options.no_journal);
  // The values are given by position, so their order must follow RunContext. A jobs option of 0 or
  // less stands for the default count, and either figure then goes through the open files limit.
  const cli::RunContext context{
      std::cout,
      std::cerr,
      platform::StandardErrorIsTerminal(),
      platform::JobsTheOpenFilesAllow(options.jobs > 0 ? options.jobs : convert::DefaultJobs()),
      &interrupted,
      journaled ? convert::JournalRoot() : std::string(),
      options.format == cli::Options::Format::kJson};
  if (journaled && context.journal_root.empty()) {
    std::cerr << convert::FlagText(
        "tarvolin-recode: no home folder for the undo journal"
        " (set XDG_STATE_HOME, or run with {no_journal})\n");
    return 1;
  }
  if (command.action == cli::CommandLine::kCheck) return cli::RunCheck(options, context);
  if (command.action == cli::CommandLine::kUndo) {
    return cli::RunUndo(options.undo_runs, context, options.dry_run);
  }
  if (command.action == cli::CommandLine::kListRuns) return cli::ListRuns(context);
  return cli::RunRecode(options, context);
}
