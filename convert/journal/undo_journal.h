// The undo journal: for every run, a folder keeping the old file of each page
// the run replaced and a manifest written as the run goes, so that a run
// killed halfway can still be taken back up to where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/journal_files.h"

namespace convert {

// What the journal keeps: the newest runs, as long as they fit.
inline constexpr std::size_t kJournalRuns = 10;
inline constexpr std::uint64_t kJournalBytes = std::uint64_t{1} << 30;

// One page a run replaced.
struct JournalEntry {
  std::string kept;      // the old file's name in the run's folder
  unsigned mode = 0;     // the old file's permission bits
  std::string hash;      // ContentHash of the bytes written
  std::string old_path;  // the page's name before the run
  std::string new_path;  // its name after (lower-cased when asked)
};

struct JournalRun {
  std::string id;  // the run's folder name; ids sort in the order runs began
  std::int64_t started = 0;
  std::vector<JournalEntry> entries;  // in the order the pages were replaced
};

// The run being written. Its first page and its end prune the older runs to
// the limits; a run that replaces nothing leaves the journal as it was.
class UndoJournal {
 public:
  // Makes the run's folder under root (ending in "/"). Throws FileError.
  explicit UndoJournal(std::string root);
  // Drops the run's folder when it recorded nothing, or else prunes again.
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // Keeps the page's old file and appends its entry; to be called right before
  // written replaces old_path (under new_path). Throws FileError when the old
  // file cannot be kept, so the page is not replaced without it.
  void Record(const std::string& old_path, const std::string& new_path, std::string_view written);

  const std::string& Id() const { return id_; }
  std::size_t Count() const { return count_; }

 private:
  std::string root_;
  std::string id_;
  std::string folder_;
  std::optional<platform::AppendFile> manifest_;
  std::size_t count_ = 0;
};

// The ids of the runs under root, oldest first.
std::vector<std::string> JournalRunIds(const std::string& root);

// The run's manifest; nothing when no such run is there. A last entry cut short
// by a killed run is passed over.
std::optional<JournalRun> ReadJournalRun(const std::string& root, const std::string& id);

// The folder of a run under root, ending in "/".
std::string JournalRunFolder(const std::string& root, const std::string& id);

// Drops the oldest runs until at most runs remain and they take at most bytes;
// the newest run is always kept.
void PruneJournal(const std::string& root, std::size_t runs, std::uint64_t bytes);

// The folder holding all the run's pages (their longest common folder).
std::string CommonFolder(const JournalRun& run);

}  // namespace convert
