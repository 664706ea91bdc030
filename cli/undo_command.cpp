#include "cli/undo_command.h"

#include <algorithm>
#include <exception>

#include "cli/printable.h"
#include "convert/journal/undo_run.h"
#include "convert/run_options.h"
#include "platform/file_error.h"
#include "platform/journal_files.h"

namespace cli {
namespace {

std::string PageCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " page" : " pages");
}

// The journal is used only when nobody else could have planted runs in it;
// what a kill left half done is put back before anything else.
bool OpenJournal(const RunContext& context) {
  const std::string problem = convert::JournalRootProblem(context.journal_root);
  if (!problem.empty()) {
    context.err << "tarvolin-recode: " << Printable(problem) << "; nothing is done\n";
    return false;
  }
  try {
    convert::SettleJournal(context.journal_root, SettledNote(context));
  } catch (const std::exception& error) {
    context.err << "tarvolin-recode: " << Printable(error.what()) << '\n';
  }
  return true;
}

}  // namespace

int RunUndo(const std::string& run, const RunContext& context) {
  if (!OpenJournal(context)) return 1;
  const std::string& root = context.journal_root;
  std::string id = run;
  if (id.empty()) {
    const std::vector<std::string> ids = convert::JournalRunIds(root);
    if (ids.empty()) {
      context.err << "tarvolin-recode: no run to undo in " << Printable(root) << '\n';
      return 1;
    }
    id = ids.back();
  }
  std::string why;
  std::optional<convert::OpenRun> open = convert::OpenJournalRun(root, id, why);
  if (!open) {
    context.err << "tarvolin-recode: " << Printable(why)
                << convert::FlagText(" ({list_runs} lists them)\n");
    return 1;
  }
  std::size_t restored = 0;
  std::size_t changed = 0;
  std::size_t failed = 0;
  convert::UndoLeft left;
  bool all_back = false;
  try {
    all_back = convert::UndoJournalRun(
        *open,
        [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
          switch (report.outcome) {
            case convert::UndoOutcome::kRestored:
              ++restored;
              context.out << "restored " << Printable(entry.old_path) << (entry.folder ? "/" : "");
              if (entry.new_path != entry.old_path) {
                context.out << " (was " << Printable(entry.new_path) << (entry.folder ? "/" : "")
                            << ')';
              }
              context.out << '\n';
              break;
            case convert::UndoOutcome::kNotReplaced:
              break;
            case convert::UndoOutcome::kChanged:
              ++changed;
              context.out << "changed " << Printable(entry.new_path)
                          << ": changed since the run, kept as it is\n";
              break;
            case convert::UndoOutcome::kFailed:
              ++failed;
              context.err << "error " << Printable(entry.new_path) << ": "
                          << Printable(report.error) << '\n'
                          << std::flush;
              break;
          }
        },
        left, {}, context.jobs);
  } catch (const platform::FileError& error) {
    left.problems.push_back(std::string(error.what()) +
                            (error.reason().empty() ? "" : ": " + error.reason()));
  } catch (const std::exception& error) {
    left.problems.push_back(error.what());
  }
  for (const std::string& problem : left.problems) {
    context.err << "tarvolin-recode: damaged journal: " << Printable(problem) << '\n';
  }
  context.out << "run " << id << ": " << restored << " restored, " << changed
              << " changed since the run, " << failed << " failed"
              << (all_back ? "" : "; the run stays in the journal") << '\n'
              << std::flush;
  return all_back ? 0 : 1;
}

int ListRuns(const RunContext& context) {
  if (!OpenJournal(context)) return 1;
  const std::vector<std::string> ids = convert::JournalRunIds(context.journal_root);
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    std::optional<convert::JournalRun> run;
    try {
      run = convert::ReadJournalRun(context.journal_root, *id);
    } catch (const std::exception& error) {
      context.err << "tarvolin-recode: " << error.what() << '\n';
      continue;
    }
    if (!run) {
      context.err << "tarvolin-recode: damaged journal: run " << Printable(*id)
                  << ": its manifest is not this run's\n";
      continue;
    }
    const auto folders = static_cast<std::size_t>(std::count_if(
        run->entries.begin(), run->entries.end(), [](const auto& entry) { return entry.folder; }));
    context.out << run->id << "  " << platform::LocalTimeText(run->started) << "  "
                << PageCount(run->entries.size() - folders);
    if (folders != 0) context.out << ", " << folders << (folders == 1 ? " folder" : " folders");
    context.out << "  " << Printable(convert::CommonFolder(*run)) << '\n';
  }
  context.out << std::flush;
  return 0;
}

}  // namespace cli
