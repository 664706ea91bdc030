#include "convert/journal/undo_run.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "convert/journal/page_restore.h"
#include "platform/file_error.h"
#include "platform/flush.h"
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

// Files in the folder that no page of the run accounts for, as the folder is
// read: the kept names are looked up by number, not held as strings.
std::vector<std::string> StrayFiles(const OpenRun& open) {
  std::vector<std::uint64_t> numbers;
  numbers.reserve(open.run.entries.size());
  for (std::size_t i = 0; i < open.run.entries.size(); ++i) {
    numbers.push_back(std::stoull(open.run.entries.Kept(i)));
  }
  std::sort(numbers.begin(), numbers.end());
  const auto known = [&](const std::string& listed) {
    if (listed == kManifest) return true;
    const std::string leaf = listed.substr(listed.find('/') + 1);
    if (leaf.empty() || leaf.size() > 12 || leaf[0] < '1' || leaf[0] > '9' ||
        leaf.find_first_not_of("0123456789") != std::string::npos ||
        open.folder.Listed(leaf) != listed) {
      return false;
    }
    return std::binary_search(numbers.begin(), numbers.end(), std::stoull(leaf));
  };
  std::vector<std::string> stray;
  open.folder.EachName([&](const std::string& name) {
    if (!known(name) && !IsPartialCopyListed(open.folder, name)) stray.push_back(name);
  });
  std::sort(stray.begin(), stray.end());
  return stray;
}

// At most this many pages are made whole and go back side by side at once:
// the undo holds a few of them, not the run's.
constexpr std::size_t kPagesAtOnce = 1024;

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
  const auto note = [&](std::size_t index, JournalEntry& entry, PageStep step, bool sync) {
    const std::lock_guard lock(manifest_lock);
    open.folder.Append(kManifest, StepLine(run.token, step, entry.kept), sync);
    entry.step = step;
    run.entries.SetStep(index, step);
  };
  // A page that is back is told so even when its note cannot be written: the
  // note's begun line stays, and the next opening finds the page back and
  // notes it. The run then stays in the journal, with the write error told.
  std::string unnoted;  // the first such error, under manifest_lock
  const auto note_back = [&](std::size_t index, JournalEntry& entry) {
    try {
      note(index, entry, PageStep::kBack, false);
    } catch (const std::exception& error) {
      const auto* file_error = dynamic_cast<const platform::FileError*>(&error);
      const std::lock_guard lock(manifest_lock);
      if (unnoted.empty()) {
        unnoted =
            manifest + ": " + error.what() +
            (file_error != nullptr && !file_error->reason().empty() ? ": " + file_error->reason()
                                                                    : "");
      }
    }
  };
  // A folder, and a page rewritten where it stands (whose begun note lets
  // the next opening write it whatever it holds), go back on their own.
  const auto put_back_alone = [&](std::size_t index, JournalEntry& entry) {
    const bool cut = entry.step != PageStep::kDone;
    const UndoReport result =
        PutBack(open.folder, entry, cut, [&] { note(index, entry, PageStep::kUndoBegun, true); });
    if (result.outcome == UndoOutcome::kRestored || result.outcome == UndoOutcome::kNotReplaced)
      note_back(index, entry);
    return result;
  };
  // Every other page is looked at on the workers and put back with the pages
  // taken before it, sharing their flushes: their begun notes on disk in one
  // flush before any of them changes, their folders and the run's folder
  // flushed once each after, and only then are they noted back (the run's
  // copy of a page is dropped only once the pages are noted back).
  struct Looked {
    std::size_t index = 0;
    JournalEntry* entry = nullptr;
    std::optional<PendingPutBack> pending;
    UndoReport report;
  };
  // Enough pages that the flushes of the kept files' sub-folders are shared
  // too, few enough that the files they hold open stay a few hundred.
  const std::size_t group_size = static_cast<std::size_t>(std::max(jobs, 1)) * 16;
  std::vector<Looked> group;
  group.reserve(group_size);
  bool all_back = true;
  const auto put_group_back = [&] {
    std::vector<Looked*> ready;
    for (Looked& looked : group) {
      if (looked.pending) looked.report = looked.pending->Report();
      if (looked.pending && looked.pending->Ready()) ready.push_back(&looked);
    }
    std::optional<UndoReport> not_begun;
    try {
      for (std::size_t i = 0; i < ready.size(); ++i) {
        note(ready[i]->index, *ready[i]->entry, PageStep::kUndoBegun, i + 1 == ready.size());
      }
    } catch (const std::exception& error) {
      not_begun = PutBackFailure(error);
    }
    std::set<std::string> folders;
    for (Looked* looked : ready) {
      looked->report = not_begun ? *not_begun : looked->pending->Change();
      for (std::string& folder : looked->pending->FoldersToFlush()) folders.insert(folder);
    }
    std::map<std::string, int> unflushed;
    for (const std::string& folder : folders) {
      if (const int error = platform::FlushFolder(folder); error != 0) unflushed[folder] = error;
    }
    const int run_unflushed = ready.empty() ? 0 : open.folder.Flush();
    for (Looked* looked : ready) {
      int error = run_unflushed;
      for (const std::string& folder : looked->pending->FoldersToFlush()) {
        if (const auto failed = unflushed.find(folder); failed != unflushed.end()) {
          error = failed->second;
        }
      }
      if (error != 0 && looked->report.outcome == UndoOutcome::kRestored) {
        looked->report = PutBackFailure(platform::FileError("Stream write error", error));
      }
    }
    for (Looked& looked : group) {
      looked.pending.reset();
      if (looked.report.outcome == UndoOutcome::kRestored ||
          looked.report.outcome == UndoOutcome::kNotReplaced) {
        note_back(looked.index, *looked.entry);
      } else {
        all_back = false;
      }
    }
    for (const Looked& looked : group) report(*looked.entry, looked.report);
    group.clear();
  };
  // The last page first. A folder is renamed back alone, every page after it
  // in the manifest before it and every one before it after; between two
  // folders, pages go back side by side as long as no two share a name.
  std::vector<std::uint32_t> order;  // entries by their place in the run
  for (std::size_t i = run.entries.size(); i-- > 0;) {
    if (run.entries.Step(i) == PageStep::kBack) continue;
    if (wait && wait(run.entries[i])) {
      all_back = false;
      continue;
    }
    order.push_back(static_cast<std::uint32_t>(i));
  }
  // A folder goes back only after every page renamed within it.
  if (!all_back) {
    const auto folder = std::find_if(order.begin(), order.end(),
                                     [&](std::uint32_t i) { return run.entries.IsFolder(i); });
    order.erase(folder, order.end());
  }
  std::vector<JournalEntry> batch;
  batch.reserve(kPagesAtOnce);
  std::size_t at = 0;
  while (at < order.size()) {
    batch.clear();
    batch.push_back(run.entries[order[at]]);
    std::size_t end = at + 1;
    if (!batch.front().folder) {
      std::set<std::string_view> names;
      const auto fresh = [&](const JournalEntry& entry) {
        const bool old_fresh = names.insert(entry.old_path).second;
        return old_fresh &&
               (entry.new_path == entry.old_path || names.insert(entry.new_path).second);
      };
      fresh(batch.front());
      while (end < order.size() && batch.size() < kPagesAtOnce &&
             !run.entries.IsFolder(order[end])) {
        batch.push_back(run.entries[order[end]]);
        if (!fresh(batch.back())) {
          batch.pop_back();
          break;
        }
        ++end;
      }
    }
    const std::size_t count = end - at;
    const std::size_t taken = platform::RunInOrder<Looked>(
        count, jobs,
        [&](std::size_t i, int) {
          Looked looked{order[at + i], &batch[i], {}, {}};
          // So does a page the settling could not settle: found back, it is
          // noted back only once its folder is flushed.
          if (looked.entry->folder || looked.entry->in_place ||
              looked.entry->step != PageStep::kDone) {
            looked.report = put_back_alone(looked.index, *looked.entry);
          } else {
            looked.pending.emplace(LookAtPutBack(open.folder, *looked.entry));
          }
          return looked;
        },
        [&](std::size_t, Looked&& looked) {
          group.push_back(std::move(looked));
          if (group.size() >= group_size) put_group_back();
        },
        [&] { return keep_going && !keep_going(); });
    // Pages of the next stretch share names with this one's: these go first.
    put_group_back();
    if (taken < count) {
      all_back = false;
      break;
    }
    at = end;
  }
  if (!unnoted.empty()) {
    left.errors.push_back(unnoted);
    all_back = false;
  }
  for (const std::string& name : StrayFiles(open)) {
    left.problems.push_back(open.folder.Path() + name + ": not a file this run kept");
  }
  if (!all_back || !left.problems.empty() || !left.errors.empty()) return false;
  // The kept files' sub-folders go with the manifest, which goes last.
  open.folder.RemoveAll(kManifest);
  open.folder.RemoveSelf();
  return true;
}

}  // namespace convert
