// What every run sets up before its first write, for the window and the
// command line alike: the link rewriter of a run that renames, and the undo
// journal in its one place.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/journal/undo_journal.h"

namespace convert {

// The undo journal's folder, ending in "/"; empty when the user has no home
// folder to keep it in.
std::string JournalRoot();

// What a run prepared of the options before its first write.
struct RunPlan {
  std::unique_ptr<const LinkRewriter> links;  // null when the run renames nothing
  std::unique_ptr<const NamePlan> names;      // when names move to UTF-8
  std::optional<UndoJournal> journal;         // none on a dry run or when not asked
  std::unique_ptr<const SiteServer> server;   // what the web server sends each page as
  // The caller makes the server's lines name the target after the pages
  // (BringServerInLine); else a page served otherwise is skipped.
  bool brings_server_in_line = false;
};

// Prepares a run over files: learns the renames before the first write, so
// that pages written early follow renames made later (with names_to_utf8,
// of the files and of the folders given), and opens the journal
// (settling what a kill left, told to note) unless journaled is false or the
// run writes nothing. A run without a journal still settles an existing one. Throws
// platform::FileError when the journal cannot be kept, naming why.
std::unique_ptr<RunPlan> PrepareRun(const std::vector<std::string>& files,
                                    const RunOptions& options, bool journaled,
                                    const SettleNote& note = {},
                                    const std::vector<std::string>& folders = {});

// The same over count files, for a caller that keeps its list in a form of
// its own: list is asked for the paths only by a run that renames.
std::unique_ptr<RunPlan> PrepareRun(std::size_t count,
                                    const std::function<std::vector<std::string>()>& list,
                                    const RunOptions& options, bool journaled,
                                    const SettleNote& note = {},
                                    const std::vector<std::string>& folders = {});

}  // namespace convert
