#include "convert/journal/undo_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "convert/journal/content_hash.h"
#include "convert/page/document.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/flush.h"
#include "platform/paths.h"

namespace convert {
namespace {

const std::string kManifest(kManifestName);

std::optional<JournalRun> ReadManifest(const platform::JournalFolder& folder,
                                       const std::string& id) {
  // A line at a time: a run of millions of pages costs its entries, not its
  // manifest's bytes as well.
  ManifestReader reader(id);
  const std::optional<bool> cut = folder.ReadLines(
      kManifest, kLongestManifestLine, [&](std::string_view line) { return reader.Line(line); });
  if (!cut) return std::nullopt;
  return reader.Finish(*cut && reader.Lines() > 0);
}

// When the run's manifest ends settled, the time it began and the size it
// told, from its header and its last line alone.
std::optional<SettledRun> SettledEnds(const platform::JournalFolder& folder,
                                      const std::string& id) {
  const auto ends = folder.ReadEnds(kManifest, 256);
  if (!ends) return std::nullopt;
  return SettledRunEnds(id, ends->first, ends->second);
}

bool Unsettled(const JournalEntry& entry) {
  return entry.step == PageStep::kBegun || entry.step == PageStep::kUndoBegun;
}

}  // namespace

std::string JournalRootProblem(const std::string& root) {
  const std::string problem = platform::PrivateFolderProblem(root);
  return problem.empty() ? problem : "the undo journal's folder " + problem;
}

UndoJournal::UndoJournal(std::string root, const SettleNote& note, JournalLimits limits,
                         platform::Durability durability)
    : root_(std::move(root)), durability_(durability) {
  if (const std::string problem = JournalRootProblem(root_); !problem.empty()) {
    throw platform::FileError(problem);
  }
  SettleJournal(root_, note);
  const std::int64_t started = platform::NowSeconds();
  const std::string stamp = platform::SortableTimeText(started);
  // Runs of one second are numbered on from the last, so a new run always
  // sorts last, even after an older one of that second was pruned.
  int n = 1;
  for (const std::string& id : JournalRunIds(root_)) {
    if (id.size() == stamp.size() + 3 && id.compare(0, stamp.size(), stamp) == 0) {
      n = std::max(n, std::atoi(id.c_str() + stamp.size() + 1) + 1);
    }
  }
  for (; n < 100 && !folder_; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d", n);
    id_ = stamp + suffix;
    folder_ = platform::JournalFolder::Make(root_, id_);
  }
  if (!folder_) platform::ThrowCannotCreate(root_ + stamp, errno);
  folder_->Spread(true);
  // Held before the manifest shows it as a run, so no pruning takes it.
  folder_->TryLock();
  token_ = platform::RandomToken();
  folder_->Append(kManifest, HeaderLine(id_, started, token_), false);
  // The run's folder itself must last: its kept files are named in it. A
  // disk that cannot keep it gets no page of the run.
  if (durability_ == platform::Durability::kFlushed) {
    if (const int error = platform::FlushFolder(root_); error != 0) {
      folder_->Remove(kManifest);
      folder_->RemoveSelf();
      throw platform::FileError(root_ + ": " + std::strerror(error), error);
    }
  }
  // Dropping old runs frees their pages, which waits for the disk (most of
  // all on a file system mounted with discard): it goes on beside the run, not
  // before it. A run that cannot be dropped now is dropped by a later one.
  pruning_ = std::thread([root = root_, limits] {
    try {
      PruneJournal(root, limits);
    } catch (const std::exception&) {
    }
  });
}

UndoJournal::~UndoJournal() {
  if (pruning_.joinable()) pruning_.join();
  if (noted_ == 0) {
    folder_->Remove(kManifest);
    folder_->RemoveSelf();
    return;
  }
  if (std::none_of(entries_.begin(), entries_.end(),
                   [](const auto& entry) { return Unsettled(entry.second); })) {
    try {
      folder_->Append(kManifest, EndLine(token_, kept_bytes_),
                      durability_ == platform::Durability::kFlushed);
    } catch (const std::exception&) {
      // Unmarked, the next opening of the journal reads it whole: no harm.
    }
  }
}

std::string UndoJournal::Begin(const std::string& old_path, const std::string& new_path,
                               const std::string& old_hash, std::string_view written, bool in_place,
                               int held_fd) {
  return BeginWithHash(old_path, new_path, old_hash, ContentHash(written), in_place, held_fd);
}

std::string UndoJournal::BeginWithHash(const std::string& old_path, const std::string& new_path,
                                       const std::string& old_hash, std::string new_hash,
                                       bool in_place, int held_fd) {
  // What takes time (the hash, the old file's mode, its second name) goes on
  // beside the other workers: only the numbering and the manifest are shared.
  JournalEntry fresh;
  fresh.mode = platform::FileMode(old_path) & 0777;
  fresh.old_hash = old_hash;
  fresh.new_hash = std::move(new_hash);
  fresh.in_place = in_place;
  fresh.old_path = platform::AbsolutePath(old_path);
  fresh.new_path = platform::AbsolutePath(new_path);
  std::string ticket;
  const JournalEntry* entry = nullptr;
  {
    const std::lock_guard lock(lock_);
    // Numbered on past a page that could not be kept: its number may be noted.
    ticket = std::to_string(++noted_);
    fresh.kept = ticket;
    entry = &entries_.emplace(ticket, std::move(fresh)).first->second;
  }
  // A page rewritten in place must find its old bytes whole on disk should
  // the write be cut; a page replaced by a rename is never cut.
  // Should that fail, the entry stays begun: the run is not marked settled,
  // and the next opening finds whether it was noted and kept.
  const bool flushed = durability_ == platform::Durability::kFlushed;
  std::uint64_t bytes = 0;
  folder_->Keep(
      old_path, ticket, in_place, in_place && flushed,
      [&] {
        const std::lock_guard lock(lock_);
        folder_->Append(kManifest, BegunLine(token_, *entry), in_place && flushed);
      },
      held_fd, &bytes);
  const std::lock_guard lock(lock_);
  ++kept_;
  kept_bytes_ += bytes;
  return ticket;
}

std::string UndoJournal::BeginFolder(const std::string& old_path, const std::string& new_path) {
  const std::lock_guard lock(lock_);
  // One numbering with the pages': entries go once done, so their count is
  // no number.
  const std::string ticket = std::to_string(++noted_);
  JournalEntry& entry = entries_[ticket];
  entry.kept = ticket;
  entry.folder = true;
  entry.old_path = platform::AbsolutePath(old_path);
  entry.new_path = platform::AbsolutePath(new_path);
  // Should this fail, the entry stays begun: the next opening finds the
  // folder under its old name and notes it back.
  folder_->Append(kManifest, FolderLine(token_, entry),
                  durability_ == platform::Durability::kFlushed);
  return ticket;
}

void UndoJournal::Done(const std::string& ticket) {
  const std::lock_guard lock(lock_);
  folder_->Append(kManifest, StepLine(token_, PageStep::kDone, ticket), false);
  entries_.erase(ticket);
}

void UndoJournal::Flush() {
  if (durability_ != platform::Durability::kFlushed) return;
  if (const int error = folder_->Flush(); error != 0) {
    throw platform::FileError("Stream write error", error);
  }
}

void UndoJournal::Abandon(const std::string& ticket) {
  const std::lock_guard lock(lock_);
  JournalEntry& entry = entries_.at(ticket);
  const std::uint64_t bytes = folder_->FileBytes(entry.kept);
  // A rename that never came leaves the kept file the page itself: nothing to
  // put back, and no page lock to wait for (another run may hold it).
  const auto kept = folder_->Identity(entry.kept);
  const bool untouched = !entry.in_place && kept && kept == platform::IdentityOf(entry.old_path);
  if (!untouched && PutBack(*folder_, entry, true, {}).outcome == UndoOutcome::kFailed) return;
  // A page another program changed meanwhile stays as it is; the kept file
  // must not stay a second name of it.
  if (const auto now = folder_->Identity(entry.kept);
      now && now == platform::IdentityOf(entry.old_path)) {
    folder_->Remove(entry.kept);
  }
  if (!folder_->Exists(entry.kept)) kept_bytes_ -= std::min(kept_bytes_, bytes);
  folder_->Append(kManifest, StepLine(token_, PageStep::kBack, ticket), false);
  entries_.erase(ticket);
}

std::vector<std::string> JournalRunIds(const std::string& root) {
  std::vector<std::string> ids = platform::SubFolders(root);
  const auto not_run = [&](const std::string& id) {
    const std::optional<platform::JournalFolder> folder = platform::JournalFolder::Open(root, id);
    return !folder || !folder->Exists(kManifest);
  };
  ids.erase(std::remove_if(ids.begin(), ids.end(), not_run), ids.end());
  return ids;
}

std::optional<OpenRun> OpenJournalRun(const std::string& root, const std::string& id,
                                      std::string& why) {
  std::optional<platform::JournalFolder> folder = platform::JournalFolder::Open(root, id);
  if (!folder || !folder->Exists(kManifest)) {
    why = "no run '" + id + "' in " + root;
    return std::nullopt;
  }
  if (!folder->TryLock()) {
    why = "run " + id + " is in use: a run or an undo is still working on it";
    return std::nullopt;
  }
  // A record a kill cut in the middle never took effect; left there, the
  // next record appended would run on from it and neither would check.
  folder->DropUnfinishedRecord(kManifest);
  std::optional<JournalRun> run = ReadManifest(*folder, id);
  if (!run) {
    why = "run " + id + ": " + folder->Path() + kManifest +
          " line 1: not this run's manifest; nothing is done with it";
    return std::nullopt;
  }
  folder->Spread(run->layout == KeptLayout::kSpread);
  return OpenRun{std::move(*folder), std::move(*run)};
}

std::optional<JournalRun> ReadJournalRun(const std::string& root, const std::string& id) {
  const std::optional<platform::JournalFolder> folder = platform::JournalFolder::Open(root, id);
  if (!folder) return std::nullopt;
  return ReadManifest(*folder, id);
}

bool SettleRun(OpenRun& open, const SettleNote& note) {
  JournalRun& run = open.run;
  if (run.ended) return true;
  bool settled = true;
  for (std::size_t i = run.entries.size(); i-- > 0;) {
    const PageStep step = run.entries.Step(i);
    if (step != PageStep::kBegun && step != PageStep::kUndoBegun) continue;
    JournalEntry entry = run.entries[i];
    if (!entry.folder && entry.step == PageStep::kBegun && !open.folder.Exists(entry.kept)) {
      // Noted, never kept: the page was not touched.
      open.folder.Append(kManifest, StepLine(run.token, PageStep::kBack, entry.kept), false);
      run.entries.SetStep(i, PageStep::kBack);
      continue;
    }
    const UndoReport report = PutBack(open.folder, entry, true, {});
    if (report.outcome == UndoOutcome::kRestored || report.outcome == UndoOutcome::kNotReplaced) {
      open.folder.Append(kManifest, StepLine(run.token, PageStep::kBack, entry.kept), false);
      entry.step = PageStep::kBack;
      run.entries.SetStep(i, PageStep::kBack);
    } else {
      settled = false;
    }
    if (note) note(run.id, entry, report);
  }
  if (settled && run.problems.empty()) {
    // A run of the older layout keeps its older end line.
    std::optional<std::uint64_t> kept_bytes;
    if (run.layout == KeptLayout::kSpread) {
      const std::uint64_t all = open.folder.Bytes();
      kept_bytes = all - std::min(all, open.folder.FileBytes(kManifest));
    }
    open.folder.Append(kManifest, EndLine(run.token, kept_bytes), false);
    run.ended = true;
    run.kept_bytes = kept_bytes;
  }
  return settled;
}

// A run killed before its manifest's first line was whole, or right after,
// kept nothing (the line comes before any page): its folder holds that
// manifest alone, and goes, so that it is no run an undo would take for the
// last, and no run the pruning keeps in place of one worth keeping.
bool DropUnbegun(platform::JournalFolder& folder) {
  const auto ends = folder.ReadEnds(kManifest, 256);
  if (!ends || ends->first.size() >= 256) return false;  // the whole file, when shorter
  const std::size_t line_end = ends->first.find('\n');
  if (line_end != std::string::npos && line_end + 1 != ends->first.size()) return false;
  if (!folder.TryLock()) return false;
  if (folder.Names() != std::vector<std::string>{kManifest}) return false;
  folder.Remove(kManifest);
  return folder.RemoveSelf();
}

void SettleJournal(const std::string& root, const SettleNote& note) {
  for (const std::string& id : JournalRunIds(root)) {
    std::optional<platform::JournalFolder> folder = platform::JournalFolder::Open(root, id);
    if (!folder || SettledEnds(*folder, id)) continue;
    if (DropUnbegun(*folder)) continue;
    std::string why;
    std::optional<OpenRun> open = OpenJournalRun(root, id, why);
    if (!open || open->run.ended) continue;
    try {
      SettleRun(*open, note);
    } catch (const std::exception&) {
      // A manifest that cannot be written to now is settled another time.
    }
  }
}

void PruneJournal(const std::string& root, const JournalLimits& limits) {
  struct Held {
    platform::JournalFolder folder;
    std::uint64_t bytes;
  };
  std::vector<std::string> ids = JournalRunIds(root);
  const std::int64_t now = platform::NowSeconds();
  std::uint64_t total = 0;
  std::vector<Held> prunable;  // oldest first
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::optional<platform::JournalFolder> folder = platform::JournalFolder::Open(root, ids[i]);
    if (!folder) continue;
    // A settled run tells its size at its end: its kept files, however
    // many, are not looked at one by one. Measured when it does not.
    std::optional<SettledRun> settled = SettledEnds(*folder, ids[i]);
    const std::uint64_t bytes = settled && settled->kept_bytes
                                    ? *settled->kept_bytes + folder->FileBytes(kManifest)
                                    : folder->Bytes();
    total += bytes;
    // A live run, one being undone, and one whose pages a kill left
    // unfinished are not the pruning's to drop.
    if (i + 1 == ids.size() || !folder->TryLock()) continue;
    // Read again once held: an undo may have ended meanwhile.
    settled = SettledEnds(*folder, ids[i]);
    if (!settled || settled->started > now - limits.grace_seconds) continue;
    prunable.push_back(Held{std::move(*folder), bytes});
  }
  std::size_t runs = ids.size();
  for (Held& held : prunable) {
    if (runs <= limits.runs && total <= limits.bytes) break;
    platform::JournalFolder& folder = held.folder;
    // The manifest goes last: a pruning cut short leaves a run that the next
    // one drops.
    folder.RemoveAll(kManifest);
    folder.RemoveSelf();
    total -= std::min(total, held.bytes);
    --runs;
  }
}

std::string CommonFolder(const JournalRun& run) {
  if (run.entries.empty()) return {};
  std::string common = platform::FolderPart(run.entries.OldPath(0));
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    const std::string folder = platform::FolderPart(run.entries.OldPath(i));
    std::size_t same = 0;
    while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
    common.resize(same);
  }
  return platform::FolderPart(common);
}

}  // namespace convert
