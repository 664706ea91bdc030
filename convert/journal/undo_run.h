// Taking a journaled run back.
#pragma once

#include <functional>
#include <string>

#include "convert/journal/undo_journal.h"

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

// Takes the run back, its last page first, each page atomically: a page whose
// bytes still equal what the run wrote gets its old bytes, name and mode back;
// a page changed since is never overwritten. Calls report for every entry.
// When every page is back, the run leaves the journal. Returns true then.
bool UndoJournalRun(const std::string& root, const JournalRun& run,
                    const std::function<void(const JournalEntry&, const UndoReport&)>& report);

}  // namespace convert
