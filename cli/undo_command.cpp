#include "cli/undo_command.h"

#include <exception>

#include "cli/printable.h"
#include "convert/journal/undo_run.h"
#include "platform/journal_files.h"

namespace cli {
namespace {

std::string PageCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " page" : " pages");
}

}  // namespace

int RunUndo(const std::string& run, const RunContext& context) {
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
  std::optional<convert::JournalRun> journaled;
  try {
    journaled = convert::ReadJournalRun(root, id);
  } catch (const std::exception& error) {
    context.err << "tarvolin-recode: " << error.what() << '\n';
    return 1;
  }
  if (!journaled) {
    context.err << "tarvolin-recode: no run '" << Printable(id) << "' in " << Printable(root)
                << " (--list-runs lists them)\n";
    return 1;
  }
  std::size_t restored = 0;
  std::size_t changed = 0;
  std::size_t failed = 0;
  const bool all_back = convert::UndoJournalRun(
      root, *journaled, [&](const convert::JournalEntry& entry, const convert::UndoReport& report) {
        switch (report.outcome) {
          case convert::UndoOutcome::kRestored:
            ++restored;
            context.out << "restored " << Printable(entry.old_path);
            if (entry.new_path != entry.old_path) {
              context.out << " (was " << Printable(entry.new_path) << ')';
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
            context.err << "error " << Printable(entry.new_path) << ": " << report.error << '\n'
                        << std::flush;
            break;
        }
      });
  context.out << "run " << id << ": " << restored << " restored, " << changed
              << " changed since the run, " << failed << " failed"
              << (all_back ? "" : "; the run stays in the journal") << '\n'
              << std::flush;
  return all_back ? 0 : 1;
}

int ListRuns(const RunContext& context) {
  const std::vector<std::string> ids = convert::JournalRunIds(context.journal_root);
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    std::optional<convert::JournalRun> run;
    try {
      run = convert::ReadJournalRun(context.journal_root, *id);
    } catch (const std::exception& error) {
      context.err << "tarvolin-recode: " << error.what() << '\n';
      continue;
    }
    if (!run) continue;
    context.out << run->id << "  " << platform::LocalTimeText(run->started) << "  "
                << PageCount(run->entries.size()) << "  " << Printable(convert::CommonFolder(*run))
                << '\n';
  }
  context.out << std::flush;
  return 0;
}

}  // namespace cli
