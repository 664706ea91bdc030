#include "convert/journal/undo_run.h"

#include <algorithm>
#include <cstdint>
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
  const auto put_back = [&](std::size_t index, JournalEntry& entry) {
    const bool cut = entry.step != PageStep::kDone;
    const UndoReport result =
        PutBack(open.folder, entry, cut, [&] { note(index, entry, PageStep::kUndoBegun, true); });
    if (result.outcome == UndoOutcome::kRestored || result.outcome == UndoOutcome::kNotReplaced)
      note(index, entry, PageStep::kBack, false);
    return result;
  };
  // The last page first. A folder is renamed back alone, every page after it
  // in the manifest before it and every one before it after; between two
  // folders, pages go back side by side as long as no two share a name.
  std::vector<std::uint32_t> order;  // entries by their place in the run
  bool all_back = true;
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
    const std::size_t taken = platform::RunInOrder<UndoReport>(
        count, jobs, [&](std::size_t i, int) { return put_back(order[at + i], batch[i]); },
        [&](std::size_t i, UndoReport&& result) {
          if (result.outcome != UndoOutcome::kRestored &&
              result.outcome != UndoOutcome::kNotReplaced) {
            all_back = false;
          }
          report(batch[i], result);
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
  // The kept files' sub-folders go with the manifest, which goes last.
  open.folder.RemoveAll(kManifest);
  open.folder.RemoveSelf();
  return true;
}

}  // namespace convert
