// tarvolin-recode --undo [RUN]... and --list-runs.
#pragma once

#include <string>
#include <vector>

#include "cli/recode_run.h"

namespace cli {

// Takes back runs from the journal at context.journal_root, one line per
// page, then the counts of each run. Each of runs is a run's id, or a PATH:
// the newest run that touched a page at or under it; with none, the newest
// run whose pages all lie in the working folder or below it. A run chosen
// so is named in the first line, with why. Several runs are undone together,
// pass after pass, so that a page that went through several of them is taken
// back in the order they changed it. A page another run of the journal
// changed later is named with that run. With dry_run, what each run would
// restore (or keep, changed since) is told, each page as it stands, and
// nothing is written. Returns 0 when every page is (or would be) back, 1 when
// a page was changed since the run or failed, or no run fits.
int RunUndo(const std::vector<std::string>& runs, const RunContext& context, bool dry_run = false);

// One line per run, newest first: its id, date, page count and folder.
int ListRuns(const RunContext& context);

}  // namespace cli
