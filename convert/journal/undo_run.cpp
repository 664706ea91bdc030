#include "convert/journal/undo_run.h"

#include <exception>

#include "convert/journal/content_hash.h"
#include "convert/page/document.h"
#include "platform/file_io.h"

namespace convert {
namespace {

// Limits what the undo reads: no page the batch wrote or kept is larger.
std::string Read(const std::string& path) {
  return platform::ReadWholeFile(path, kMemoCapacity);
}

UndoOutcome UndoEntry(const std::string& folder, const JournalEntry& entry) {
  const std::string kept = folder + entry.kept;
  if (platform::IsRegularFile(entry.new_path) && ContentHash(Read(entry.new_path)) == entry.hash) {
    const std::string old_bytes = Read(kept);
    if (entry.new_path == entry.old_path) {
      platform::ReplaceFile(entry.old_path, old_bytes);
    } else {
      platform::PrepareReplaceRenamed(entry.new_path, entry.old_path, old_bytes).Commit();
    }
    if (platform::FileMode(entry.old_path) != entry.mode) {
      platform::SetFileMode(entry.old_path, entry.mode);
    }
    return UndoOutcome::kRestored;
  }
  // The run stopped before this page was put in place, or it is back already.
  if (platform::IsRegularFile(entry.old_path) && platform::IsRegularFile(kept) &&
      Read(entry.old_path) == Read(kept)) {
    return UndoOutcome::kNotReplaced;
  }
  return UndoOutcome::kChanged;
}

}  // namespace

bool UndoJournalRun(const std::string& root, const JournalRun& run,
                    const std::function<void(const JournalEntry&, const UndoReport&)>& report) {
  const std::string folder = JournalRunFolder(root, run.id);
  bool all_back = true;
  for (auto entry = run.entries.rbegin(); entry != run.entries.rend(); ++entry) {
    UndoReport result;
    try {
      result.outcome = UndoEntry(folder, *entry);
    } catch (const std::exception& error) {
      result.outcome = UndoOutcome::kFailed;
      result.error = error.what();
    }
    if (result.outcome == UndoOutcome::kChanged || result.outcome == UndoOutcome::kFailed) {
      all_back = false;
    }
    report(*entry, result);
  }
  if (all_back) platform::RemoveFolder(folder);
  return all_back;
}

}  // namespace convert
