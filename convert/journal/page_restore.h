// Putting one page of a run back from what the run kept of it.
#pragma once

#include <functional>
#include <string>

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

// What PutBack would do for entry as the pages stand now, changing nothing:
// kRestored, kNotReplaced, kChanged, or kFailed when its old name is taken.
UndoReport WouldPutBack(const JournalEntry& entry);

}  // namespace convert
