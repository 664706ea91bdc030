#include "convert/run_setup.h"

#include "convert/links/run_links.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/state_folder.h"

namespace convert {

std::string JournalRoot() {
  return platform::UserUndoFolder();
}

std::unique_ptr<RunSetup> PrepareRun(const std::vector<std::string>& files,
                                     const RecodeSettings& settings, bool journaled,
                                     const SettleNote& note,
                                     const std::vector<std::string>& folders) {
  return PrepareRun(
      files.size(), [&] { return files; }, settings, journaled, note, folders);
}

std::unique_ptr<RunSetup> PrepareRun(std::size_t count,
                                     const std::function<std::vector<std::string>()>& list,
                                     const RecodeSettings& settings, bool journaled,
                                     const SettleNote& note,
                                     const std::vector<std::string>& folders) {
  auto setup = std::make_unique<RunSetup>();
  if (settings.names_to_utf8) {
    setup->names = std::make_unique<const NamePlan>(list(), folders, settings.lowercase_names);
    if (!setup->names->Empty()) {
      setup->links = std::make_unique<const LinkRewriter>(setup->names->Links());
    }
  } else if (settings.lowercase_names) {
    setup->links = LinksOfRun(list());
  }
  if (settings.dry_run || count == 0) return setup;
  const std::string root = JournalRoot();
  if (journaled) {
    if (root.empty()) throw platform::FileError("no home folder to keep the undo journal in");
    setup->journal.emplace(root, note, JournalLimits{}, settings.durability);
  } else if (platform::IsFolder(root) && JournalRootProblem(root).empty()) {
    // A kept file that a kill left as a second name of a page would make
    // even a run without a journal rewrite the page, and the kept bytes, in
    // place: what a kill left is put back first all the same.
    SettleJournal(root, note);
  }
  return setup;
}

}  // namespace convert
