// tarvolin-recode --undo [RUN] and --list-runs.
#pragma once

#include <string>

#include "cli/recode_run.h"

namespace cli {

// Takes back the run named run (the last one when empty) from the journal at
// context.journal_root, one line per page, then the counts. Returns 0 when
// every page is back, 1 when a page was changed since the run or failed, or
// there is no such run.
int RunUndo(const std::string& run, const RunContext& context);

// One line per run, newest first: its id, date, page count and folder.
int ListRuns(const RunContext& context);

}  // namespace cli
