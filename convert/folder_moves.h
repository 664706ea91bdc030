// The folders of a run that moves names to UTF-8 take their new names after
// the pages, the deepest first, each through the undo journal.
#pragma once

#include <functional>
#include <string>

#include "convert/journal/undo_journal.h"
#include "convert/links/name_plan.h"

namespace convert {

// What became of one folder: nothing failed, or why it keeps its name.
struct FolderMove {
  bool failed = false;
  std::string error;  // what failed, with the system's reason
};

// Renames every folder of plan that moves (none on a dry run), noting each in
// journal when given, and reports each that moves or keeps its name for a
// reason, in plan order. stop, asked before each rename, ends them there.
// Returns false when stopped.
bool MoveFolders(const NamePlan& plan, bool dry_run, UndoJournal* journal,
                 const std::function<bool()>& stop,
                 const std::function<void(const PlannedName&, const FolderMove&)>& report);

}  // namespace convert
