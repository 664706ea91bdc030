#include "convert/journal/undo_run.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/in_order_pool.h"

namespace convert {
namespace {

const std::string kManifest(kManifestName);

// Files in the folder that no page of the run accounts for. A copy still
// named "." + its kept name never stood for a page: a kill cut it short, or
// came before it took its name.
bool IsPartialCopyListed(const platform::JournalFolder& folder, const std::string& listed) {
  const std::string leaf = listed.substr(listed.find('/') + 1);
  return IsPartialCopy(leaf) && folder.Listed(leaf) == listed;
}

std::vector<std::string> StrayFiles(const OpenRun& open) {
  std::set<std::string> known = {kManifest};
  for (const JournalEntry& entry : open.run.entries) known.insert(open.folder.Listed(entry.kept));
  std::vector<std::string> stray;
  for (const std::string& name : open.folder.Names()) {
    if (known.count(name) == 0 && !IsPartialCopyListed(open.folder, name)) stray.push_back(name);
  }
  return stray;
}

}  // namespace

bool UndoJournalRun(OpenRun& open,
                    const std::function<void(const JournalEntry&, const UndoReport&)>& report,
                    UndoLeft& left, const std::function<bool()>& keep_going, int jobs,
                    const std::function<bool(const JournalEntry&)>& wait) {
  JournalRun& run = open.run;
  const std::string manifest = open.folder.Path() + kManifest;
  for (const std::string& problem : run.problems) left.problems.push_back(manifest + " " + problem);
  // Pages a kill left half done first: they are back once this returns.
  SettleRun(open, [&](const std::string&, const JournalEntry& entry, const UndoReport& result) {
    report(entry, result);
  });
  // The manifest takes lines from several workers, one at a time.
  std::mutex manifest_lock;
  const auto note = [&](JournalEntry& entry, PageStep step, bool sync) {
    const std::lock_guard lock(manifest_lock);
    open.folder.Append(kManifest, StepLine(run.token, step, entry.kept), sync);
    entry.step = step;
  };
  const auto put_back = [&](JournalEntry& entry) {
    const bool cut = entry.step != PageStep::kDone;
    const UndoReport result =
        PutBack(open.folder, entry, cut, [&] { note(entry, PageStep::kUndoBegun, true); });
    if (result.outcome == UndoOutcome::kRestored || result.outcome == UndoOutcome::kNotReplaced)
      note(entry, PageStep::kBack, false);
    return result;
  };
  // The last page first. A folder is renamed back alone, every page after it
  // in the manifest before it and every one before it after; between two
  // folders, pages go back side by side as long as no two share a name.
  std::vector<JournalEntry*> order;
  bool all_back = true;
  for (auto entry = run.entries.rbegin(); entry != run.entries.rend(); ++entry) {
    if (entry->step == PageStep::kBack) continue;
    if (wait && wait(*entry)) {
      all_back = false;
      continue;
    }
    order.push_back(&*entry);
  }
  // A folder goes back only after every page renamed within it.
  if (!all_back) {
    const auto folder = std::find_if(order.begin(), order.end(),
                                     [](const JournalEntry* entry) { return entry->folder; });
    order.erase(folder, order.end());
  }
  std::size_t at = 0;
  while (at < order.size()) {
    std::size_t end = at + 1;
    if (!order[at]->folder) {
      std::set<std::string_view> names;
      const auto fresh = [&](const JournalEntry& entry) {
        const bool old_fresh = names.insert(entry.old_path).second;
        return old_fresh &&
               (entry.new_path == entry.old_path || names.insert(entry.new_path).second);
      };
      fresh(*order[at]);
      while (end < order.size() && !order[end]->folder && fresh(*order[end])) ++end;
    }
    const std::size_t count = end - at;
    const std::size_t taken = platform::RunInOrder<UndoReport>(
        count, jobs, [&](std::size_t i, int) { return put_back(*order[at + i]); },
        [&](std::size_t i, UndoReport&& result) {
          if (result.outcome != UndoOutcome::kRestored &&
              result.outcome != UndoOutcome::kNotReplaced) {
            all_back = false;
          }
          report(*order[at + i], result);
        },
        [&] { return keep_going && !keep_going(); });
    if (taken < count) {
      all_back = false;
      break;
    }
    at = end;
  }
  for (const std::string& name : StrayFiles(open)) {
    left.problems.push_back(open.folder.Path() + name + ": not a file this run kept");
  }
  if (!all_back || !left.problems.empty()) return false;
  for (const std::string& name : open.folder.Names()) {
    if (IsPartialCopyListed(open.folder, name)) open.folder.Remove(name);
  }
  for (const JournalEntry& entry : run.entries) open.folder.Remove(entry.kept);
  // The kept files' sub-folders go with the manifest, which goes last.
  open.folder.RemoveAll(kManifest);
  open.folder.RemoveSelf();
  return true;
}

}  // namespace convert
