// The undo journal: for every run, a folder keeping the old file of each page
// the run replaced and a manifest written as the run goes. A page is kept
// whole before it is touched, and every change is noted as begun and as done,
// so that whoever opens the journal after a kill puts an unfinished page back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/journal/manifest.h"
#include "convert/journal/page_restore.h"
#include "platform/file_io.h"
#include "platform/journal_files.h"

namespace convert {

// What the journal keeps: the newest runs, as long as they fit.
inline constexpr std::size_t kJournalRuns = 10;
inline constexpr std::uint64_t kJournalBytes = std::uint64_t{1} << 30;

// A run begun less than kJournalGraceSeconds ago is never pruned: a burst of
// runs at once keeps every one of them undoable.
inline constexpr std::int64_t kJournalGraceSeconds = 600;

struct JournalLimits {
  std::size_t runs = kJournalRuns;
  std::uint64_t bytes = kJournalBytes;
  std::int64_t grace_seconds = kJournalGraceSeconds;
};

// Told of each page that a kill had left unfinished and that was put back
// (or could not be), with the run it belongs to.
using SettleNote =
    std::function<void(const std::string& id, const JournalEntry&, const UndoReport&)>;

// Why the journal at root must not be used ("" when it may): the folder (and
// the one above) must belong to the user and be writable by nobody else.
std::string JournalRootProblem(const std::string& root);

// The run being written. Throws FileError when its folder cannot be made.
class UndoJournal {
 public:
  // Checks root (FileError with the reason when it must not be used),
  // settles the runs a kill left unfinished, makes and holds this run's
  // folder, and prunes the older runs that no one holds to the limits.
  // Flushed, what the journal writes reaches the disk before the pages it
  // protects change; unflushed, it is left to the system.
  explicit UndoJournal(std::string root, const SettleNote& note = {}, JournalLimits limits = {},
                       platform::Durability durability = platform::Durability::kFlushed);
  // Marks the run settled, or drops its folder when it recorded nothing.
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // Begin, BeginFolder, Done, Abandon, Flush and Count may be called from
  // several threads at once.
  // Keeps the page's old file whole (a copy, synced, when the page is to be
  // rewritten in place) and notes the change as begun; to be called right
  // before written replaces old_path (under new_path). Returns the ticket
  // for Done or Abandon. Throws FileError when the old file cannot be kept,
  // so the page is not replaced without it.
  // held_fd, when not -1, is the page as it was read: that file is kept,
  // whatever its name leads to by now.
  std::string Begin(const std::string& old_path, const std::string& new_path,
                    const std::string& old_hash, std::string_view written, bool in_place,
                    int held_fd = -1);
  // The same, given the ContentHash of what is written: the text itself need
  // not be held until then.
  std::string BeginWithHash(const std::string& old_path, const std::string& new_path,
                            const std::string& old_hash, std::string new_hash, bool in_place,
                            int held_fd = -1);
  // Notes the folder's rename from old_path to new_path as begun (flushed to
  // disk); to be called right before it. Returns the ticket for Done or
  // Abandon.
  std::string BeginFolder(const std::string& old_path, const std::string& new_path);
  // The page is replaced (the folder renamed).
  void Done(const std::string& ticket);
  // Puts every line noted so far and every kept name on disk, the threads
  // calling it at once sharing their flushes; called without the lock that
  // guards Begin and Done. After Begin, before the page changes; after Done,
  // before the page is reported. Nothing when unflushed. Throws FileError
  // "Stream write error" with the reason.
  void Flush();
  // Replacing it failed and left it whole: the run's trace of it is undone.
  void Abandon(const std::string& ticket);

  const std::string& Id() const { return id_; }
  // The pages kept so far.
  std::size_t Count() const {
    const std::lock_guard lock(lock_);
    return kept_;
  }

 private:
  std::string root_;
  std::string id_;
  std::string token_;
  std::optional<platform::JournalFolder> folder_;
  // By ticket, the pages whose change is begun and not yet done or undone:
  // a run holds no more of its pages than it has in hand.
  std::map<std::string, JournalEntry> entries_;
  std::size_t noted_ = 0;  // pages and folders noted as begun, settled or not
  std::thread pruning_;    // drops old runs while this one goes on
  std::size_t kept_ = 0;
  std::uint64_t kept_bytes_ = 0;  // what the kept files take, told at the end
  platform::Durability durability_;
  // Guards the numbering, the entries in hand and the manifest's appends.
  mutable std::mutex lock_;
};

// The ids of the runs under root, oldest first.
std::vector<std::string> JournalRunIds(const std::string& root);

// A run taken for this process alone: to be listed, settled or undone.
struct OpenRun {
  platform::JournalFolder folder;
  JournalRun run;
};

// Opens the run id under root and holds it. Nothing, with why set, when it
// is no run folder (a link is not followed), a live run holds it, or its
// manifest is not this run's.
std::optional<OpenRun> OpenJournalRun(const std::string& root, const std::string& id,
                                      std::string& why);

// The run as its manifest says, without holding it (for a listing).
std::optional<JournalRun> ReadJournalRun(const std::string& root, const std::string& id);

// Puts back every page of the held run that a kill left half done, noting
// each; marks the run settled when nothing is left. True then.
bool SettleRun(OpenRun& open, const SettleNote& note);

// Settles every run under root that no one holds and that a kill left
// unfinished.
void SettleJournal(const std::string& root, const SettleNote& note);

// Drops the oldest settled runs that no one holds until at most limits.runs
// remain and they take at most limits.bytes; the newest run, and every run
// begun within limits.grace_seconds, are always kept.
void PruneJournal(const std::string& root, const JournalLimits& limits);

// The folder holding all the run's pages (their longest common folder).
std::string CommonFolder(const JournalRun& run);

}  // namespace convert
