#include "convert/journal/undo_journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "convert/journal/content_hash.h"
#include "convert/page/document.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "textlib/char_class.h"

namespace convert {
namespace {

constexpr std::string_view kManifestName = "manifest";
constexpr std::string_view kManifestHeader = "tarvolin-undo 1\t";

// Paths are bytes of any kind: every byte that could break a line or a field,
// and every byte above ASCII, is written as %XX.
std::string Escape(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '%') {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

using textlib::HexDigitValue;

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigitValue(text[i + 1]);
    const int low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', begin);
    fields.push_back(line.substr(begin, tab - begin));
    if (tab == std::string_view::npos) return fields;
    begin = tab + 1;
  }
}

std::optional<JournalEntry> ParseEntry(std::string_view line) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 5 || fields[0].empty() || fields[2].size() != 32) return std::nullopt;
  JournalEntry entry;
  entry.kept = std::string(fields[0]);
  if (entry.kept.find('/') != std::string::npos || entry.kept[0] == '.') return std::nullopt;
  for (const char c : fields[1]) {
    if (c < '0' || c > '7') return std::nullopt;
    entry.mode = entry.mode * 8 + static_cast<unsigned>(c - '0');
  }
  entry.hash = std::string(fields[2]);
  std::optional<std::string> old_path = Unescape(fields[3]);
  std::optional<std::string> new_path = Unescape(fields[4]);
  if (!old_path || !new_path || old_path->empty() || new_path->empty()) return std::nullopt;
  entry.old_path = std::move(*old_path);
  entry.new_path = std::move(*new_path);
  return entry;
}

std::string OctalText(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

}  // namespace

UndoJournal::UndoJournal(std::string root) : root_(std::move(root)) {
  const std::int64_t started = platform::NowSeconds();
  const std::string stamp = platform::SortableTimeText(started);
  // Runs of one second are numbered on from the last, so a new run always
  // sorts last, even after an older one of that second was pruned.
  int n = 1;
  for (const std::string& id : JournalRunIds(root_)) {
    if (id.size() == stamp.size() + 3 && id.compare(0, stamp.size(), stamp) == 0) {
      n = std::max(n, std::atoi(id.c_str() + stamp.size() + 1) + 1);
    }
  }
  for (; n < 100 && folder_.empty(); ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d", n);
    const std::string id = stamp + suffix;
    if (platform::MakeFolder(JournalRunFolder(root_, id))) {
      id_ = id;
      folder_ = JournalRunFolder(root_, id);
    }
  }
  if (folder_.empty()) platform::ThrowCannotCreate(JournalRunFolder(root_, stamp), errno);
  manifest_.emplace(folder_ + std::string(kManifestName));
  manifest_->Append(std::string(kManifestHeader) + std::to_string(started) + '\n');
}

UndoJournal::~UndoJournal() {
  manifest_.reset();
  // A run that replaced nothing leaves nothing, and costs no look at the others.
  if (count_ == 0) {
    platform::RemoveFolder(folder_);
  } else {
    PruneJournal(root_, kJournalRuns, kJournalBytes);
  }
}

void UndoJournal::Record(const std::string& old_path, const std::string& new_path,
                         std::string_view written) {
  if (count_ == 0) PruneJournal(root_, kJournalRuns, kJournalBytes);
  const std::string kept = std::to_string(count_ + 1);
  const unsigned mode = platform::FileMode(old_path);
  platform::KeepFile(old_path, folder_ + kept);
  manifest_->Append(kept + '\t' + OctalText(mode) + '\t' + ContentHash(written) + '\t' +
                    Escape(platform::AbsolutePath(old_path)) + '\t' +
                    Escape(platform::AbsolutePath(new_path)) + '\n');
  ++count_;
}

std::string JournalRunFolder(const std::string& root, const std::string& id) {
  return root + id + '/';
}

std::vector<std::string> JournalRunIds(const std::string& root) {
  std::vector<std::string> ids = platform::SubFolders(root);
  const auto not_run = [&](const std::string& id) {
    return !platform::IsRegularFile(JournalRunFolder(root, id) + std::string(kManifestName));
  };
  ids.erase(std::remove_if(ids.begin(), ids.end(), not_run), ids.end());
  return ids;
}

std::optional<JournalRun> ReadJournalRun(const std::string& root, const std::string& id) {
  if (id.empty() || id.find('/') != std::string::npos || id[0] == '.') return std::nullopt;
  const std::string path = JournalRunFolder(root, id) + std::string(kManifestName);
  if (!platform::IsRegularFile(path)) return std::nullopt;
  const std::string text = platform::ReadWholeFile(path, kMemoCapacity);
  JournalRun run;
  run.id = id;
  std::size_t begin = 0;
  // Only lines ended by a line break are whole; a killed run may cut the last.
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       begin = end + 1, end = text.find('\n', begin)) {
    const std::string_view line = std::string_view(text).substr(begin, end - begin);
    if (begin == 0 && line.substr(0, kManifestHeader.size()) == kManifestHeader) {
      run.started = std::atoll(std::string(line.substr(kManifestHeader.size())).c_str());
    } else if (std::optional<JournalEntry> entry = ParseEntry(line)) {
      run.entries.push_back(std::move(*entry));
    }
  }
  return run;
}

void PruneJournal(const std::string& root, std::size_t runs, std::uint64_t bytes) {
  std::vector<std::string> ids = JournalRunIds(root);
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (const std::string& id : ids) {
    sizes.push_back(platform::FolderBytes(JournalRunFolder(root, id)));
    total += sizes.back();
  }
  for (std::size_t oldest = 0; oldest + 1 < ids.size(); ++oldest) {
    if (ids.size() - oldest <= runs && total <= bytes) break;
    platform::RemoveFolder(JournalRunFolder(root, ids[oldest]));
    total -= sizes[oldest];
  }
}

std::string CommonFolder(const JournalRun& run) {
  if (run.entries.empty()) return {};
  std::string common = platform::FolderPart(run.entries.front().old_path);
  for (const JournalEntry& entry : run.entries) {
    const std::string folder = platform::FolderPart(entry.old_path);
    std::size_t same = 0;
    while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
    common.resize(same);
  }
  return platform::FolderPart(common);
}

}  // namespace convert
