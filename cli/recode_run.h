// A run of tarvolin-recode: the files converted, one line each, and the counts.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/gather_files.h"
#include "convert/journal/undo_journal.h"
#include "platform/folder_scan.h"

namespace cli {

struct RunContext {
  std::ostream& out;      // converted, saved and skipped lines, and the counts
  std::ostream& err;      // error lines and the progress line
  bool progress = false;  // err is a terminal: show a progress line on long runs
  int jobs = 1;           // files worked on at once
  const std::atomic<bool>* interrupted = nullptr;  // set by a signal: start no further file
  std::string journal_root;                        // the undo journal's folder; empty to keep none
  bool json = false;                               // --format=json: out gets one JSON object a line
};

// Tells on err of each page that a killed run had left half done and that
// opening the journal put back (or could not).
convert::SettleNote SettledNote(const RunContext& context);

// Tells of each folder or entry the walk could not read (an error line on
// err) and of each link it left alone (a skipped line on out); with json,
// an object on out for each.
void ReportWalk(const GatheredFiles& gathered, const RunContext& context);

// Converts the files the options name and reports each in list order. Returns
// the exit status: 0 when every file was converted or saved, 1 when any
// was skipped or failed, 130 when interrupted.
int RunRecode(const Options& options, const RunContext& context);

}  // namespace cli
