#include "convert/run_setup.h"

#include "convert/links/run_links.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/state_folder.h"

namespace convert {

std::string JournalRoot() {
  return platform::UserUndoFolder();
}

std::unique_ptr<RunPlan> PrepareRun(const std::vector<std::string>& files,
                                    const RunOptions& options, bool journaled,
                                    const SettleNote& note,
                                    const std::vector<std::string>& folders) {
  return PrepareRun(
      files.size(), [&] { return files; }, options, journaled, note, folders);
}

std::unique_ptr<RunPlan> PrepareRun(std::size_t count,
                                    const std::function<std::vector<std::string>()>& list,
                                    const RunOptions& options, bool journaled,
                                    const SettleNote& note,
                                    const std::vector<std::string>& folders) {
  auto setup = std::make_unique<RunPlan>();
  setup->server = std::make_unique<const SiteServer>();
  if (options.names_to_utf8) {
    setup->names = std::make_unique<const NamePlan>(list(), folders, options.lowercase_names);
    if (!setup->names->Empty()) {
      setup->links = std::make_unique<const LinkRewriter>(setup->names->Links());
    }
  } else if (options.lowercase_names) {
    setup->links = LinksOfRun(list());
  }
  if (options.dry_run || count == 0) return setup;
  const std::string root = JournalRoot();
  if (journaled) {
    if (root.empty()) throw platform::FileError("no home folder to keep the undo journal in");
    setup->journal.emplace(root, note, JournalLimits{}, DurabilityOf(options));
  } else if (platform::IsFolder(root) && JournalRootProblem(root).empty()) {
    // A kept file that a kill left as a second name of a page would make
    // even a run without a journal rewrite the page, and the kept bytes, in
    // place: what a kill left is put back first all the same.
    SettleJournal(root, note);
  }
  return setup;
}

}  // namespace convert
