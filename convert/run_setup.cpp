#include "convert/run_setup.h"

#include "convert/links/run_links.h"
#include "platform/file_error.h"
#include "platform/state_folder.h"

namespace convert {

std::string JournalRoot() {
  return platform::UserUndoFolder();
}

std::unique_ptr<RunSetup> PrepareRun(const std::vector<std::string>& files,
                                     const RecodeSettings& settings, bool journaled,
                                     const SettleNote& note) {
  auto setup = std::make_unique<RunSetup>();
  if (settings.lowercase_names) setup->links = LinksOfRun(files);
  if (journaled && !settings.dry_run && !files.empty()) {
    const std::string root = JournalRoot();
    if (root.empty()) throw platform::FileError("no home folder to keep the undo journal in");
    setup->journal.emplace(root, note);
  }
  return setup;
}

}  // namespace convert
