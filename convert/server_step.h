// After a run's pages: the web server's declarations that would go on
// naming the old encoding are made to name the target, through the journal,
// so that an undo puts them back with the pages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "convert/journal/undo_journal.h"
#include "convert/page/charset.h"
#include "convert/server/site_server.h"

namespace convert {

// What became of one server file.
struct ServerChange {
  std::string file;  // as the pages' paths name it
  std::string absolute_file;
  // The lines rewritten in place, from 1; empty for an override.
  std::vector<std::size_t> lines;
  // The pages an override added to this folder's .htaccess now covers.
  std::size_t overridden = 0;
  bool created = false;  // the .htaccess did not exist before
  std::string error;     // why it could not be written; "" when it was
};

// Makes every server line that sends a page of converted in another
// encoding than target name target: rewritten in place where every file it
// covers is among converted, else overridden for those pages by a section of
// their own folder's .htaccess (created when there is none). converted holds
// the pages now in target, as the run names them. Each file written is kept
// by the journal first, when there is one; a dry run writes nothing and tells
// what it would do.
std::vector<ServerChange> BringServerInLine(const std::vector<std::string>& converted,
                                            Charset target, const SiteServer& server,
                                            UndoJournal* journal, bool dry_run);

}  // namespace convert
