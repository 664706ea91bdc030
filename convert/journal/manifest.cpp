/*
 * Writes the lines of a run's manifest and reads them back into a JournalRun. Each line is
 * tab-separated fields closed by a check, which Signed adds and Verified tests with the run's
 * token. ManifestReader must take the header first, since it supplies that token; later lines then
 * add entries, move an entry to another step or mark the end, and Finish hands the run over. Lines
 * that fail are noted as problems and skipped. SettledRunEnds takes a shorter way, judging a run
 * by its header and last line alone.
 */
#include "convert/journal/manifest.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "convert/journal/content_hash.h"
#include "textlib/char_class.h"

namespace convert {
namespace {

// The header of a run whose kept files stand in its folder itself, and of one
// that spreads them over sub-folders and tells its size at its end.
constexpr std::string_view kFlatMagic = "tarvolin-undo 2";
constexpr std::string_view kMagic = "tarvolin-undo 4";
// A size beyond this (a petabyte) is no size a run's pages took.
constexpr std::size_t kLongestSize = 15;
// Half of ContentHash's 32 digits, so 64 bits. Writer and reader share this length, and changing
// it makes existing manifests fail their checks.
constexpr std::size_t kCheckDigits = 16;

// Paths are bytes of any kind: every byte that could break a line or a field,
// and every byte above ASCII, is written as %XX.
std::string Escape(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The percent sign is escaped too, or a path that really holds "%41" would be read back as
    // "A". A tab becomes %09 and a space %20, so neither can split a field.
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

// Gives nothing when a percent sign is not followed by two hex digits, so a damaged path is
// refused rather than half decoded.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" has size 2 and fails at i = 0, while "%41" has size 3 and
    // gives 4 * 16 + 1 = 65.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = textlib::HexDigitValue(text[i + 1]);
    const int low = textlib::HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The fields are views into line, which must outlive them. Empty fields are kept and an empty line
// gives one empty field, so callers may look at fields[0] without a size test.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', begin);
    // After the last tab the count is huge, and substr cuts it to what is left of the line.
    fields.push_back(line.substr(begin, tab - begin));
    if (tab == std::string_view::npos) return fields;
    begin = tab + 1;
  }
}

// The token goes into the hash ahead of the body, so a line copied from a run with another token
// does not check here.
std::string Check(std::string_view token, std::string_view body) {
  std::string text(token);
  text += '\t';
  text += body;
  return ContentHash(text).substr(0, kCheckDigits);
}

std::string Signed(std::string_view token, std::string body) {
  // Taken before the body grows, since Verified hashes the body without the tab in front of the
  // check.
  const std::string check = Check(token, body);
  body += '\t';
  body += check;
  body += '\n';
  return body;
}

// The body of a line whose last field is its check, when it checks.
std::optional<std::string_view> Verified(std::string_view token, std::string_view line) {
  // The body has tabs of its own; only the last one sets off the check.
  const std::size_t tab = line.rfind('\t');
  if (tab == std::string_view::npos || line.size() - tab - 1 != kCheckDigits) return std::nullopt;
  const std::string_view body = line.substr(0, tab);
  if (Check(token, body) != line.substr(tab + 1)) return std::nullopt;
  return body;
}

bool IsHash(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (textlib::HexDigitValue(c) < 0) return false;
  }
  return true;
}

// Twelve digits at most keep std::stoull within range, and no leading zero means a number has one
// spelling, so JournalEntries can hold it as an integer and give back the same name.
bool IsKeptName(std::string_view name) {
  if (name.empty() || name.size() > 12 || name[0] == '0') return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A path the undo may write to: from the root, with no "." or ".." in it.
bool IsPlainAbsolute(const std::string& path) {
  // The root itself and a path ending in a slash are refused, as neither ends in a name.
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  for (std::size_t begin = 1; begin <= path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(begin, end - begin);
    // An empty part comes from a doubled slash: "/a//b" is refused just as "/a/../b" is.
    if (part.empty() || part == "." || part == "..") return false;
    begin = end + 1;
  }
  return true;
}

// Takes the body BegunLine writes, its check already cut off. The step is left at kBegun; later
// step lines move it on.
std::optional<JournalEntry> ParseBegun(const std::vector<std::string_view>& fields) {
  if (fields.size() != 8 || fields[0] != "B" || !IsKeptName(fields[1]) || fields[2].empty() ||
      fields[2].size() > 4 || !IsHash(fields[3]) || !IsHash(fields[4]) ||
      (fields[5] != "r" && fields[5] != "i")) {
    return std::nullopt;
  }
  JournalEntry entry;
  entry.kept = std::string(fields[1]);
  for (const char c : fields[2]) {
    if (c < '0' || c > '7') return std::nullopt;
    // Octal, digit by digit: "0644" runs through 0, 6, 52 and 420, which is 0644.
    entry.mode = entry.mode * 8 + static_cast<unsigned>(c - '0');
  }
  // Four digits could carry the set-id and sticky bits; only the nine permission bits are let
  // through, the same ones OctalText writes.
  entry.mode &= 0777;
  entry.old_hash = std::string(fields[3]);
  entry.new_hash = std::string(fields[4]);
  entry.in_place = fields[5] == "i";
  std::optional<std::string> old_path = Unescape(fields[6]);
  std::optional<std::string> new_path = Unescape(fields[7]);
  if (!old_path || !new_path || !IsPlainAbsolute(*old_path) || !IsPlainAbsolute(*new_path)) {
    return std::nullopt;
  }
  entry.old_path = std::move(*old_path);
  entry.new_path = std::move(*new_path);
  return entry;
}

// A folder's line has no mode or hashes. Equal names are refused, since such a line records no
// rename.
std::optional<JournalEntry> ParseFolder(const std::vector<std::string_view>& fields) {
  if (fields.size() != 4 || fields[0] != "F" || !IsKeptName(fields[1])) return std::nullopt;
  std::optional<std::string> old_path = Unescape(fields[2]);
  std::optional<std::string> new_path = Unescape(fields[3]);
  if (!old_path || !new_path || !IsPlainAbsolute(*old_path) || !IsPlainAbsolute(*new_path) ||
      *old_path == *new_path) {
    return std::nullopt;
  }
  JournalEntry entry;
  entry.kept = std::string(fields[1]);
  entry.folder = true;
  entry.old_path = std::move(*old_path);
  entry.new_path = std::move(*new_path);
  return entry;
}

// kBegun has no mark here, because a "B" line carries a whole entry and is parsed apart from the
// two-field step lines.
constexpr std::pair<PageStep, std::string_view> kStepMarks[] = {
    {PageStep::kDone, "D"}, {PageStep::kUndoBegun, "U"}, {PageStep::kBack, "R"}};

std::optional<PageStep> StepOf(std::string_view mark) {
  for (const auto& [step, text] : kStepMarks) {
    if (text == mark) return step;
  }
  return std::nullopt;
}

std::string_view MarkOf(PageStep step) {
  for (const auto& [known, text] : kStepMarks) {
    if (known == step) return text;
  }
  return "B";
}

std::string OctalText(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode & 0777);
  return text;
}

}  // namespace

// The dot alone is no partial copy, and the digits follow the rule for kept names: ".12" is one,
// ".012" is not.
bool IsPartialCopy(std::string_view name) {
  return name.size() > 1 && name[0] == '.' && IsKeptName(name.substr(1));
}

// The token stands in the line as a field and also goes into its check, so the reader can take it
// from here and test the header with it.
std::string HeaderLine(const std::string& id, std::int64_t started, const std::string& token,
                       KeptLayout layout) {
  const std::string_view magic = layout == KeptLayout::kFlat ? kFlatMagic : kMagic;
  return Signed(token,
                std::string(magic) + '\t' + id + '\t' + std::to_string(started) + '\t' + token);
}

std::string BegunLine(const std::string& token, const JournalEntry& entry) {
  return Signed(token, "B\t" + entry.kept + '\t' + OctalText(entry.mode) + '\t' + entry.old_hash +
                           '\t' + entry.new_hash + '\t' + (entry.in_place ? "i" : "r") + '\t' +
                           Escape(entry.old_path) + '\t' + Escape(entry.new_path));
}

std::string FolderLine(const std::string& token, const JournalEntry& entry) {
  return Signed(token,
                "F\t" + entry.kept + '\t' + Escape(entry.old_path) + '\t' + Escape(entry.new_path));
}

// Names the page by its kept number alone, so the page's "B" or "F" line must already stand
// earlier in the manifest.
std::string StepLine(const std::string& token, PageStep step, const std::string& kept) {
  return Signed(token, std::string(MarkOf(step)) + '\t' + kept);
}

// Leave kept_bytes empty for a flat run: ParseEnd refuses a size under that layout.
std::string EndLine(const std::string& token, std::optional<std::uint64_t> kept_bytes) {
  return Signed(token, kept_bytes ? "E\t" + std::to_string(*kept_bytes) : std::string("E"));
}

namespace {

struct Header {
  std::string token;
  std::int64_t started;
  KeptLayout layout;
};

// The run's token, start and layout when line is its header.
std::optional<Header> ParseHeader(const std::string& id, std::string_view header) {
  const std::vector<std::string_view> head = Fields(header);
  // Five fields count the check itself. Comparing the id ties the header to this run's folder, so
  // a manifest moved into another run's folder is refused.
  if (head.size() != 5 || (head[0] != kMagic && head[0] != kFlatMagic) || head[1] != id ||
      head[3].size() != 16 || !Verified(head[3], header)) {
    return std::nullopt;
  }
  return Header{std::string(head[3]), std::atoll(std::string(head[2]).c_str()),
                head[0] == kFlatMagic ? KeptLayout::kFlat : KeptLayout::kSpread};
}

// The fields of an end line ("E", or "E" and a size), once they are one.
// A size that is no number of a size's digits is none.
std::optional<std::optional<std::uint64_t>> ParseEnd(const std::vector<std::string_view>& fields,
                                                     KeptLayout layout) {
  if (fields.empty() || fields[0] != "E") return std::nullopt;
  // An end line without a size: the outer optional is set and the inner one empty. Returning
  // std::nullopt would say that this is no end line.
  if (fields.size() == 1) return std::optional<std::uint64_t>();
  // A lone "0" is a size, but "05" is not. Fifteen digits cannot overflow the 64-bit sum below.
  if (fields.size() != 2 || layout == KeptLayout::kFlat || fields[1].empty() ||
      fields[1].size() > kLongestSize || (fields[1][0] == '0' && fields[1].size() > 1)) {
    return std::nullopt;
  }
  std::uint64_t bytes = 0;
  for (const char c : fields[1]) {
    if (c < '0' || c > '9') return std::nullopt;
    bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return std::optional<std::uint64_t>(bytes);
}

}  // namespace

std::optional<SettledRun> SettledRunEnds(const std::string& id, std::string_view head,
                                         std::string_view tail) {
  const std::size_t first_end = head.find('\n');
  if (first_end == std::string_view::npos) return std::nullopt;
  const auto header = ParseHeader(id, head.substr(0, first_end));
  // A tail without a final line break was cut in its last line, so it settles nothing.
  if (!header || tail.empty() || tail.back() != '\n') return std::nullopt;
  tail.remove_suffix(1);
  const std::size_t last = tail.rfind('\n');
  // With no earlier break in the tail, the last line may have begun before it, and its start
  // cannot be told.
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view end = tail.substr(last + 1);
  const std::optional<std::string_view> body = Verified(header->token, end);
  if (!body) return std::nullopt;
  const auto bytes = ParseEnd(Fields(*body), header->layout);
  if (!bytes) return std::nullopt;
  return SettledRun{header->started, *bytes};
}

ManifestReader::ManifestReader(std::string id) {
  run_.id = std::move(id);
}

// Returns false only for want of a valid header. A later line that fails is noted and skipped, and
// still returns true so that reading goes on.
bool ManifestReader::Line(std::string_view line) {
  ++number_;
  if (number_ == 1) {
    const auto header = ParseHeader(run_.id, line);
    if (!header) return trusted_ = false;
    run_.token = header->token;
    run_.started = header->started;
    run_.layout = header->layout;
    return trusted_ = true;
  }
  if (!trusted_) return false;
  const auto problem = [&](const char* what) {
    run_.problems.push_back("line " + std::to_string(number_) + ": " + what);
  };
  // An end line counts only while it is the last one: whatever follows, even a line that does not
  // check, opens the run again.
  run_.ended = false;
  run_.kept_bytes.reset();
  const std::optional<std::string_view> body = Verified(run_.token, line);
  if (!body) {
    problem("does not check");
    return true;
  }
  const std::vector<std::string_view> fields = Fields(*body);
  if (const auto bytes = ParseEnd(fields, run_.layout)) {
    run_.ended = true;
    run_.kept_bytes = *bytes;
    return true;
  }
  if (fields[0] == "B" || fields[0] == "F") {
    std::optional<JournalEntry> entry = fields[0] == "B" ? ParseBegun(fields) : ParseFolder(fields);
    std::size_t* known = entry ? Known(std::stoull(entry->kept)) : nullptr;
    // A nonzero slot means the number already has an entry. The first one stands, and a second "B"
    // or "F" line for it is refused.
    if (known == nullptr || *known != 0) {
      problem("not a page of this run");
      return true;
    }
    // Added before the slot is set, so that size() is the new entry's index plus one.
    run_.entries.Add(*entry);
    *known = run_.entries.size();
    return true;
  }
  const std::optional<PageStep> step = fields.size() == 2 ? StepOf(fields[0]) : std::nullopt;
  std::size_t* known =
      step && IsKeptName(fields[1]) ? Known(std::stoull(std::string(fields[1]))) : nullptr;
  // A step for a number with no entry yet has nothing to act on.
  if (known == nullptr || *known == 0) {
    problem("not a page of this run");
    return true;
  }
  // Slots hold the index plus one. The step is set whatever it was before, so the last line for a
  // page decides.
  run_.entries.SetStep(*known - 1, *step);
  return true;
}

// Finds the slot for a number, making an empty one when needed. The far map is asked first because
// the dense limit grows with the entries: a number set aside early must still be found there
// later. Use the pointer before the next call, as growing by_number_ can move its slots.
std::size_t* ManifestReader::Known(std::uint64_t kept) {
  // Numbers run from 1 up as pages are kept: a list by number holds them in
  // a few bytes each. One far beyond the entries (a planted line) goes aside.
  if (const auto far = by_far_.find(kept); far != by_far_.end()) return &far->second;
  if (kept <= 4 * run_.entries.size() + 4096) {
    // Grows by half the present size beyond what is needed, so numbers arriving in order do not
    // resize the list each time: 4000 on a list of 3000 gives 5501 slots.
    if (kept >= by_number_.size()) by_number_.resize(kept + 1 + by_number_.size() / 2, 0);
    return &by_number_[kept];
  }
  return &by_far_[kept];
}

// Moves the run out, so call it once, after the last line. Without a valid header, or with no
// lines at all, there is no run to give.
std::optional<JournalRun> ManifestReader::Finish(bool cut_short) {
  if (!trusted_) return std::nullopt;
  if (cut_short) run_.problems.push_back("line " + std::to_string(number_ + 1) + ": cut short");
  return std::move(run_);
}

std::optional<JournalRun> ParseManifest(const std::string& id, std::string_view text) {
  ManifestReader reader(id);
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    // What follows the last break is not parsed, only reported as cut short under the next line's
    // number.
    if (end == std::string_view::npos) return reader.Finish(reader.Lines() > 0);
    if (!reader.Line(text.substr(begin, end - begin))) return std::nullopt;
    begin = end + 1;
  }
  return reader.Finish(false);
}

}  // namespace convert
