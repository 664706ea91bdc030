// tarvolin-recode --check: what each page declares set against what its
// content reads as, one line a page, nothing written.
#pragma once

#include "cli/command_line.h"
#include "cli/recode_run.h"

namespace cli {

// Returns the exit status: 1 when any page is a mismatch, undeclared, or
// could not be read; 130 when interrupted; 0 otherwise.
int RunCheck(const Options& options, const RunContext& context);

}  // namespace cli
