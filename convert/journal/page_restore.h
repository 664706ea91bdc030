// Putting one page of a run back from what the run kept of it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/journal/manifest.h"
#include "platform/journal_files.h"

namespace convert {

enum class UndoOutcome {
  kRestored,     // the old bytes, name and mode are back
  kNotReplaced,  // the page still (or again) holds its old bytes under its old name
  kChanged,      // the page no longer holds what the run wrote: left as it is
  kFailed,       // the error says why
};

struct UndoReport {
  UndoOutcome outcome = UndoOutcome::kRestored;
  std::string error;
};

// Gives the page of entry its old bytes, name and mode back, when it holds
// what the run wrote: the kept file itself moves back where it can (no new
// room needed), a copy is written otherwise. With cut, a kill may have left a
// page of several names half rewritten: it is rewritten whatever it holds.
// Before a page is rewritten where it stands or its kept file takes its old
// name back, before_change is called (to note that in the manifest: a kill
// between the page's two names is then mended by the next opening). Never writes a page that holds
// anything else. A folder the run renamed takes its old name back while it stands under the new one
// and nothing holds the old.
UndoReport PutBack(platform::JournalFolder& folder, const JournalEntry& entry, bool cut,
                   const std::function<void()>& before_change);

struct PageAsItStands;

// A page's put back looked at and made ready, nothing changed yet, so that
// pages put back together share their flushes: their kUndoBegun notes go to
// disk at once, then each Change is made, then their folders are flushed once
// (FoldersToFlush) before any is noted back. Holds the page's locks until
// it goes.
class PendingPutBack {
 public:
  PendingPutBack(PendingPutBack&&) noexcept;
  PendingPutBack& operator=(PendingPutBack&&) noexcept;
  ~PendingPutBack();

  // True when the page is to change: its report comes from Change. Else
  // report is what the put back came to.
  bool Ready() const { return ready_; }
  const UndoReport& Report() const { return report_; }
  // Puts the page back, once its kUndoBegun note is on disk; called once.
  const UndoReport& Change();
  // The folders whose names Change moved (empty unless it restored the page).
  std::vector<std::string> FoldersToFlush() const;

 private:
  friend PendingPutBack LookAtPutBack(platform::JournalFolder&, const JournalEntry&);
  PendingPutBack(platform::JournalFolder& folder, const JournalEntry& entry);
  std::unique_ptr<PageAsItStands> held_;
  bool ready_ = false;
  bool changed_ = false;
  UndoReport report_;
};

// The first half of PutBack (cut false) for a page not rewritten where it
// stands: the page is locked, read and checked against what the run kept,
// and all that can be settled without a change is (a page never replaced).
// Never for a folder or an in-place entry, which go through PutBack alone.
PendingPutBack LookAtPutBack(platform::JournalFolder& folder, const JournalEntry& entry);

// A put back that threw: kFailed, the error with its reason.
UndoReport PutBackFailure(const std::exception& error);

// What PutBack would do for entry as the pages stand now, changing nothing:
// kRestored, kNotReplaced, kChanged, or kFailed when its old name is taken.
UndoReport WouldPutBack(const JournalEntry& entry);

}  // namespace convert
