// Taking a journaled run back.
#pragma once

#include <functional>
#include <string>

#include "convert/journal/undo_journal.h"

namespace convert {

// What the undo did not do, beyond the pages it reports.
struct UndoLeft {
  // Lines of the manifest that do not check, and files of the run's folder
  // that no page of it accounts for: the folder then stays as it is.
  std::vector<std::string> problems;
  // What failed on the way, the system's reason included (a manifest the
  // disk takes no further note in): the run then stays too.
  std::vector<std::string> errors;
};

// Takes the held run back, its last page first (up to jobs pages looked at
// at once, reported in that order all the same; pages taken one after
// another put back together, sharing their flushes): a page
// whose bytes still equal what the run wrote gets its old bytes, name and
// mode back; a page changed since is never overwritten. Calls report for
// every page, and keep_going before each is reported (false stops: no
// further page starts, those begun are finished and reported). When
// every page is back and every file of the run's folder is accounted for,
// the run leaves the journal. Returns true then. A page for which wait
// says true is left for a later call, unreported (another run changed it
// after this one and goes first).
bool UndoJournalRun(OpenRun& open,
                    const std::function<void(const JournalEntry&, const UndoReport&)>& report,
                    UndoLeft& left, const std::function<bool()>& keep_going = {}, int jobs = 1,
                    const std::function<bool(const JournalEntry&)>& wait = {});

}  // namespace convert
