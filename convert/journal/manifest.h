// A run's manifest: what the run did to each page, one line a step, every line
// carrying a check bound to the run, so that a cut, damaged or planted line is
// known and never acted on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/journal/journal_entries.h"

namespace convert {

inline constexpr std::string_view kManifestName = "manifest";

// How a run's folder holds its kept files: all in the folder itself (runs
// written before the sub-folders), or spread over sub-folders by number.
enum class KeptLayout { kFlat, kSpread };

struct JournalRun {
  std::string id;  // the run's folder name; ids sort in the order runs began
  std::int64_t started = 0;
  KeptLayout layout = KeptLayout::kSpread;
  std::string token;       // the run's own mark, in every line's check
  JournalEntries entries;  // in the order the pages were replaced
  // Lines that do not check, as "line N: what is wrong"; none are acted on.
  std::vector<std::string> problems;
  bool ended = false;  // the last line says nothing is left unsettled
  // What the kept files took on disk, as the last line says when it tells.
  std::optional<std::uint64_t> kept_bytes;
};

// The lines, each ended by a line break. A run of the flat layout has the
// older header, and its end line tells no size.
std::string HeaderLine(const std::string& id, std::int64_t started, const std::string& token,
                       KeptLayout layout = KeptLayout::kSpread);
std::string BegunLine(const std::string& token, const JournalEntry& entry);
std::string FolderLine(const std::string& token, const JournalEntry& entry);
std::string StepLine(const std::string& token, PageStep step, const std::string& kept);
std::string EndLine(const std::string& token, std::optional<std::uint64_t> kept_bytes = {});

// True for the name a kept copy has while it is being made ("." + digits).
bool IsPartialCopy(std::string_view name);

// Reads a manifest of the run id. Nothing when its first line is not this
// run's header: then none of it can be trusted.
std::optional<JournalRun> ParseManifest(const std::string& id, std::string_view text);

// The longest line a manifest holds: two paths of any length, escaped.
inline constexpr std::size_t kLongestManifestLine = 1 << 20;

// The same a line at a time, so a manifest of any length is read in bounded
// memory beyond what its pages take.
class ManifestReader {
 public:
  explicit ManifestReader(std::string id);
  // Takes the next line, without its line break. False once the first line
  // proved not to be this run's header.
  bool Line(std::string_view line);
  std::size_t Lines() const { return number_; }
  // The run read; with cut_short, bytes after the last line break were left.
  std::optional<JournalRun> Finish(bool cut_short);

 private:
  // The entry of each kept number, by number while they are few enough.
  std::size_t* Known(std::uint64_t kept);
  JournalRun run_;
  std::vector<std::size_t> by_number_;           // + 1; 0 for none
  std::map<std::uint64_t, std::size_t> by_far_;  // numbers beyond a dense list
  std::size_t number_ = 0;
  bool trusted_ = false;
};

struct SettledRun {
  std::int64_t started = 0;
  // Nothing when the end line tells no size: the folder is to be measured.
  std::optional<std::uint64_t> kept_bytes;
};

// From a manifest's first and last bytes alone: when head holds the header
// of the run id and tail ends with its end line, the time the run began and
// the size its end line tells. Nothing otherwise: the whole manifest must
// then be read.
std::optional<SettledRun> SettledRunEnds(const std::string& id, std::string_view head,
                                         std::string_view tail);

}  // namespace convert
