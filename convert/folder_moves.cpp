/*
 * Walks the planned folders in order and renames each through a journal ticket: begun before the
 * rename, then marked done or abandoned by its outcome. A failed rename is reported and the walk
 * goes on; only stop ends it early.
 */
#include "convert/folder_moves.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/folder_rename.h"

namespace convert {

bool MoveFolders(const NamePlan& plan, bool dry_run, UndoJournal* journal,
                 const std::function<bool()>& stop,
                 const std::function<void(const PlannedName&, const FolderMove&)>& report) {
  for (const PlannedName& folder : plan.Folders()) {
    if (folder.to == folder.from) {
      if (folder.kept != NameKept::kNo) report(folder, {});
      continue;
    }
    if (stop && stop()) return false;
    FolderMove move;
    // A dry run skips this block and reports the folder with failed still false, as a successful
    // move would be.
    if (!dry_run) {
      std::string ticket;
      bool renamed = false;
      try {
        if (journal != nullptr) ticket = journal->BeginFolder(folder.from, folder.to);
        if (const int error = platform::RenameFolder(folder.from, folder.to); error != 0) {
          move.failed = true;
          move.error = error == EEXIST ? "a different file has that name" : std::strerror(error);
          if (journal != nullptr) journal->Abandon(ticket);
        } else {
          // Set before Done, so an exception from the journal after the rename is not reported as
          // a failed move.
          renamed = true;
          if (journal != nullptr) journal->Done(ticket);
        }
      } catch (const std::exception& error) {
        // Renamed but not noted done: the next opening of the journal finds it.
        move.failed = !renamed;
        if (!renamed) move.error = error.what();
      }
    }
    report(folder, move);
  }
  return true;
}

}  // namespace convert
