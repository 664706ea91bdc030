#include "convert/journal/undo_run.h"

#include <algorithm>
#include <set>

namespace convert {
namespace {

const std::string kManifest(kManifestName);

// Files in the folder that no page of the run accounts for. A copy still
// named "." + its kept name never stood for a page: a kill cut it short, or
// came before it took its name.
std::vector<std::string> StrayFiles(const OpenRun& open) {
  std::set<std::string> known = {kManifest};
  for (const JournalEntry& entry : open.run.entries) known.insert(entry.kept);
  std::vector<std::string> stray;
  for (const std::string& name : open.folder.Names()) {
    if (known.count(name) == 0 && !IsPartialCopy(name)) stray.push_back(name);
  }
  return stray;
}

}  // namespace

bool UndoJournalRun(OpenRun& open,
                    const std::function<void(const JournalEntry&, const UndoReport&)>& report,
                    UndoLeft& left, const std::function<bool()>& keep_going) {
  JournalRun& run = open.run;
  const std::string manifest = open.folder.Path() + kManifest;
  for (const std::string& problem : run.problems) left.problems.push_back(manifest + " " + problem);
  // Pages a kill left half done first: they are back once this returns.
  SettleRun(open, [&](const std::string&, const JournalEntry& entry, const UndoReport& result) {
    report(entry, result);
  });
  bool all_back = true;
  for (auto entry = run.entries.rbegin(); entry != run.entries.rend(); ++entry) {
    if (entry->step == PageStep::kBack) continue;
    if (keep_going && !keep_going()) {
      all_back = false;
      break;
    }
    const auto note_in_place = [&] {
      open.folder.Append(kManifest, StepLine(run.token, PageStep::kUndoBegun, entry->kept), true);
      entry->step = PageStep::kUndoBegun;
    };
    const bool cut = entry->step != PageStep::kDone;
    const UndoReport result = PutBack(open.folder, *entry, cut, note_in_place);
    if (result.outcome == UndoOutcome::kRestored || result.outcome == UndoOutcome::kNotReplaced) {
      open.folder.Append(kManifest, StepLine(run.token, PageStep::kBack, entry->kept), false);
      entry->step = PageStep::kBack;
    } else {
      all_back = false;
    }
    report(*entry, result);
  }
  for (const std::string& name : StrayFiles(open)) {
    left.problems.push_back(open.folder.Path() + name + ": not a file this run kept");
  }
  if (!all_back || !left.problems.empty()) return false;
  for (const std::string& name : open.folder.Names()) {
    if (IsPartialCopy(name)) open.folder.Remove(name);
  }
  for (const JournalEntry& entry : run.entries) open.folder.Remove(entry.kept);
  open.folder.Remove(kManifest);
  open.folder.RemoveSelf();
  return true;
}

}  // namespace convert
