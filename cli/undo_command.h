// tarvolin-recode --undo [RUN]... and --list-runs.
#pragma once

#include <string>
#include <vector>

#include "cli/recode_run.h"

namespace cli {

// Takes back the runs named (the last one when none) from the journal at
// context.journal_root, one line per page, then the counts of each run.
// Several runs are undone together, pass after pass, so that a page that
// went through several of them is taken back in the order they changed it.
// A page another run of the journal changed later is named with that run.
// Returns 0 when every page is back, 1 when a page was changed since the run
// or failed, or a run cannot be opened.
int RunUndo(const std::vector<std::string>& runs, const RunContext& context);

// One line per run, newest first: its id, date, page count and folder.
int ListRuns(const RunContext& context);

}  // namespace cli
