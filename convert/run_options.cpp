/*
 * Describes the command-line options in one table and turns their values into RunOptions. A row
 * sets a bool member, hands its value to a function, or starts another command; some rows also
 * describe a check box of the window. The value functions return an empty string when they accept
 * a value and a message when they don't. Messages name options by key in braces, which FlagText
 * replaces with the flags. OptionsConflict judges options in combination, so it needs them
 * completely filled in.
 */
#include "convert/run_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "textlib/byte_maps.h"
#include "textlib/encodings.h"

namespace convert {
namespace {

// A new command has to be added here too, or the rows that use this mask, --ext and --quiet, will
// not list it.
constexpr unsigned kAllCommands =
    kRunCommand | kFilterCommand | kCheckCommand | kUndoCommand | kListRunsCommand;

// Edits (a letter put in, left out or changed) between two words, letter case
// aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row stands in for the full table: after round i, row[j] is the distance between the first
  // i bytes of a and the first j of b. Before the first round a's part is empty, so reaching j
  // bytes takes j insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous round's value for j - 1, which the inner loop has already
    // overwritten in row by the time it is needed.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The casts matter: tolower is undefined for a negative char, and a typed value may hold
      // bytes above 127.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The three choices are leaving out a letter of a, putting in one of b, or changing one,
      // which is free when the letters agree. For the last letters of "utf8" and "utf-8" they cost
      // 3, 2 and 1 + 0, so the distance is 1: the missing hyphen.
      const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// The label of an encoding a page can be converted into nearest to value.
std::string_view NearestTargetLabel(std::string_view value) {
  std::string_view nearest;
  std::size_t best = SIZE_MAX;
  for (const textlib::Encoding& encoding : textlib::Encodings()) {
    // Encodings that are no target are passed over, so the message does not suggest a label whose
    // encoding would be refused in turn.
    if (!textlib::IsTarget(encoding.charset)) continue;
    for (const std::string_view label : encoding.labels) {
      // Strictly less, so among labels equally near the first in the table wins.
      if (const std::size_t d = EditDistance(value, label); d < best) {
        best = d;
        nearest = label;
      }
    }
  }
  return nearest;
}

std::string TakeTarget(std::string_view value, RunOptions& options) {
  // Stored even when parsing fails: a refused value leaves target empty, not at an earlier
  // setting.
  options.target = ParseEncoding(value);
  if (options.target) return {};
  // ParseEncoding gives nothing both for an unknown label and for an encoding that is no target.
  // Asking for the label again tells the two apart, and only an unknown one gets a nearest label
  // suggested.
  const bool known = textlib::CharsetOfLabel(value).has_value();
  return (known ? "cannot convert into '" : "unknown encoding '") + std::string(value) + "' (" +
         (known ? "" : "the nearest label is '" + std::string(NearestTargetLabel(value)) + "'; ") +
         "use utf-8 or a single-byte encoding such as windows-1251, koi8-r, ibm866, "
         "iso-8859-5, x-mac-cyrillic, koi8-u or windows-1252)";
}

std::string TakeExtensions(std::string_view value, RunOptions& options) {
  options.extensions = ParseExtensions(value);
  // A value such as "," or " . " holds separators, dots and blanks alone and leaves the list
  // empty, which is refused here.
  return options.extensions.empty() ? "'{ext}' needs at least one extension" : "";
}

// 1 to 64.
std::string TakeJobs(std::string_view value, RunOptions& options) {
  // The length is limited to two digits before any arithmetic, so n stays at 99 or below and
  // cannot overflow. "08" gives 8; "+8" and "100" fail the digit test and leave n at 0.
  int n = 0;
  const bool digits =
      !value.empty() && value.size() <= 2 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  for (char c : value) n = digits ? n * 10 + (c - '0') : 0;
  // Zero stands for every refused value: "65" is turned into 0 here, and "0" or an empty value is
  // 0 already, so one test below covers them all.
  options.jobs = n <= 64 ? n : 0;
  return options.jobs == 0 ? "'{jobs}' takes a number from 1 to 64" : "";
}

std::string TakeFormat(std::string_view value, RunOptions& options) {
  // Compared exactly, so "JSON" is refused. Unlike a refused target, a refused format leaves the
  // earlier setting in place.
  if (value != "text" && value != "json") {
    return "'{format}' takes text or json, not '" + std::string(value) + "'";
  }
  options.format = value == "json" ? RunOptions::Format::kJson : RunOptions::Format::kText;
  return {};
}

// clang-format off
constexpr WindowOption kLowercaseBox{
    .object = "CheckBox3", .caption = "Сохранять файлы с именами в строчных символах",
    .section = "FILES", .key = "YesSaveFileWithLoCase", .default_on = true,
    .written_once_set = false, .box_place = 1, .fact_place = 30,
    .fact_on = "Имена файлов будут переведены в строчные буквы",
    .fact_off = "Имена файлов останутся как есть"};
// box_place sets the order WindowOptionRows gives. fact_place is numbered separately and does not
// rise with it: this box has 2 and 60, the next one 3 and 50. This option has no fact text for
// either state.
constexpr WindowOption kDetectBox{
    .object = "CheckBox4", .caption = "Определять кодировку по содержимому",
    .section = "ANY", .key = "YesDetectEncoding", .default_on = false,
    .written_once_set = true, .box_place = 2, .fact_place = 60,
    .fact_on = nullptr, .fact_off = nullptr};
constexpr WindowOption kNamesBox{
    .object = "NamesToUtf8Box", .caption = "Имена файлов в UTF-8",
    .section = "FILES", .key = "YesFileNamesToUtf8", .default_on = false,
    .written_once_set = true, .box_place = 3, .fact_place = 50,
    .fact_on = "Имена файлов не в UTF-8 будут переведены в UTF-8, ссылки на них тоже",
    .fact_off = nullptr};
constexpr WindowOption kRepairBox{
    .object = "RepairOption", .caption = "Исправлять дважды перекодированный текст",
    .section = "ANY", .key = "YesRepairDoubleDecoded", .default_on = false,
    .written_once_set = true, .box_place = 4, .fact_place = 70,
    .fact_on = "Дважды перекодированный текст будет исправлен.", .fact_off = nullptr};

// Keys must be unique, since a search by key stops at the first match. They must also agree with
// the names in braces in the refusals and conflict texts: renaming a key here without changing
// those leaves the bare "{key}" in the message. The order of the rows is the order OptionRows
// hands out.
const OptionRow kRows[] = {
  {.key = "to", .flag = "--to", .value_name = "ENCODING", .take = TakeTarget,
   .taken_by = kRunCommand | kFilterCommand,
   .help = "windows-1251 (or cp1251), koi8-r (or koi8r), utf-8,\n"
           "ibm866 (or cp866), iso-8859-5, x-mac-cyrillic or\n"
           "koi8-u, or any other label browsers take, any case"},
  {.key = "letters_only", .flag = "--letters-only", .on = &RunOptions::letters_only,
   .taken_by = kRunCommand | kFilterCommand,
   .help = "recode only the letters between windows-1251 and koi8-r\n"
           "with the byte maps, every other byte kept as it is\n"
           "(pages declaring UTF-8 are left as they are)"},
  {.key = "lowercase_names", .flag = "--lowercase-names", .on = &RunOptions::lowercase_names,
   .taken_by = kRunCommand,
   .help = "save each file under its lower-cased file name (folder\n"
           "names are kept); an existing different file under that\n"
           "name is never overwritten; a name not in UTF-8 is\n"
           "lower-cased in the encoding its letters read as, or\n"
           "keeps its case when they read surely as none. Links to\n"
           "renamed files follow, also through a relative\n"
           "<base href>; under an absolute one they stay",
   .window = &kLowercaseBox},
  {.key = "names_to_utf8", .flag = "--names-to-utf8", .on = &RunOptions::names_to_utf8,
   .taken_by = kRunCommand,
   .filter_refusal = "'-' (standard input) has no name to move: no {names_to_utf8}",
   .help = "give each file whose name is not UTF-8, and with\n"
           "{recursive} each sub-folder below a PATH folder (never\n"
           "PATH itself), the UTF-8 form of the encoding its name\n"
           "reads as (Windows-1251, KOI8-R, CP866, ...; told by its\n"
           "letters, case included), and rewrite every relative\n"
           "link to them in the run's pages, also through a\n"
           "renamed folder: raw in a page that stays UTF-8, else\n"
           "as %XX-escaped UTF-8, which browsers and servers\n"
           "resolve whatever the page's encoding. A name no\n"
           "encoding reads surely, or whose new name something\n"
           "else has (or another file would take), keeps its\n"
           "name and is reported (exit status 1). Without {to},\n"
           "pages keep their encoding: only names and links change",
   .window = &kNamesBox},
  {.key = "ext", .flag = "--ext", .value_name = "LIST", .take = TakeExtensions,
   .taken_by = kAllCommands,
   .help = "extensions taken from folders, comma-separated\n"
           "(default: htm,html)"},
  {.key = "recursive", .flag = "--recursive", .letter = 'r', .on = &RunOptions::recursive,
   .taken_by = kRunCommand | kCheckCommand,
   .help = "take the files of sub-folders too, at any depth (links\n"
           "to folders are not followed; a folder named as PATH is\n"
           "taken as given); a folder or entry that cannot be read\n"
           "is an error line, counted as \"unreadable\""},
  {.key = "detect", .flag = "--detect", .on = &RunOptions::detect,
   .taken_by = kRunCommand | kFilterCommand,
   .help = "convert a page whose content contradicts its declaration,\n"
           "or that declares none, from the encoding its content\n"
           "reads as (any of the encodings above), and make it\n"
           "declare ENCODING: its declarations rewritten, or\n"
           "<meta charset=\"...\"> added at the start of <head>;\n"
           "a page of ASCII alone or of no sure reading follows its\n"
           "declaration as without the option. Without it, a page\n"
           "whose content surely reads as another encoding than it\n"
           "declares is skipped and named (exit status 1)",
   .window = &kDetectBox},
  {.key = "by_declaration", .flag = "--by-declaration", .on = &RunOptions::by_declaration,
   .taken_by = kRunCommand | kFilterCommand,
   .help = "convert every page from the encoding it declares, even\n"
           "where its content surely reads as another"},
  {.key = "repair", .flag = "--repair", .on = &RunOptions::repair, .taken_by = kRunCommand,
   .filter_refusal = "'-' (standard input) takes no {repair}",
   .help = "repair text decoded twice (UTF-8 read as windows-1251\n"
           "or windows-1252, KOI8-R read as windows-1251, and the\n"
           "like) where a reader reads it: in text, <title> and\n"
           "<textarea>; never in tags, attribute values, comments,\n"
           "scripts or style sheets. A run is repaired only when it\n"
           "reads as far likelier Russian and its repair damaged\n"
           "again gives it back exactly. With {to} the page is\n"
           "repaired as the conversion reads it, then converted;\n"
           "without {to} it stays in the encoding its content reads\n"
           "as and is written only when it held text to repair",
   .window = &kRepairBox},
  {.key = "crlf", .flag = "--crlf",
   .take = [](std::string_view, RunOptions& options) {
     // The setting is an enum value, not a bool, so it can't go through .on. The row has no
     // value_name, and the function ignores the value it is passed.
     options.line_breaks = LineBreaks::kCrLf;
     return std::string();
   },
   .taken_by = kRunCommand | kFilterCommand,
   .help = "write every line break as CR LF, as the window does\n"
           "(a page whose breaks are not all CR LF is then written)"},
  {.key = "dry_run", .flag = "--dry-run", .letter = 'n', .on = &RunOptions::dry_run,
   .taken_by = kRunCommand | kUndoCommand,
   .help = "write nothing; report what would happen (with {undo}:\n"
           "what would be restored)"},
  {.key = "no_journal", .flag = "--no-journal", .on = &RunOptions::no_journal,
   .taken_by = kRunCommand | kFilterCommand,
   .help = "keep no undo journal of this run"},
  {.key = "no_sync", .flag = "--no-sync", .on = &RunOptions::no_sync,
   .taken_by = kRunCommand | kFilterCommand,
   .help = "do not wait for the disk: by default each page, and the\n"
           "journal's record of it, is flushed to disk before it is\n"
           "reported, so a power cut leaves every page old or new"},
  {.key = "jobs", .flag = "--jobs", .letter = 'j', .value_name = "N", .take = TakeJobs,
   .taken_by = kRunCommand | kFilterCommand | kCheckCommand | kUndoCommand,
   .help = "work on up to N files at once (default: 8, or 4 on\n"
           "one processor); the results and their order are those\n"
           "of one at a time"},
  {.key = "quiet", .flag = "--quiet", .letter = 'q', .on = &RunOptions::quiet,
   .taken_by = kAllCommands,
   .help = "print only skipped files and errors"},
  {.key = "format", .flag = "--format", .value_name = "FORMAT", .take = TakeFormat,
   .taken_by = kRunCommand | kCheckCommand | kUndoCommand | kListRunsCommand,
   .filter_refusal = "'-' (standard input) writes the page itself: it takes no {format}",
   .help = "text (the default) or json: one JSON object a line, each\n"
           "page its object (path, action, declared, reads-as,\n"
           "served-as, target, reason) and the counts the last one;\n"
           "errors about pages are objects too"},
  {.key = "check", .flag = "--check", .starts = kCheckCommand},
  {.key = "undo", .flag = "--undo", .value_name = "RUN|PATH", .value_optional = true,
   .starts = kUndoCommand},
  {.key = "list_runs", .flag = "--list-runs", .starts = kListRunsCommand},
};
// clang-format on

// What a run's options may not be, in the order they are told.
struct Conflict {
  // A plain function pointer, so a rule can capture nothing and judges by the options alone.
  bool (*holds)(const RunOptions& options);
  const char* text;
};

// Only the first rule that holds is reported, so the order matters. A missing target together with
// detect is usually told as "missing '{to} ENCODING'"; the later rule that detect needs a target
// is reached only when names_to_utf8 is on, which makes a run without a target valid in itself.
const Conflict kConflicts[] = {
    {[](const RunOptions& o) { return o.repair && o.letters_only; },
     "'{repair}' repairs characters: it takes no '{letters_only}'"},
    {[](const RunOptions& o) { return o.repair && !o.target && (o.detect || o.lowercase_names); },
     "'{repair}' without '{to}' takes no '{detect}' or '{lowercase_names}'"},
    {[](const RunOptions& o) { return !o.target && !o.names_to_utf8 && !o.repair; },
     "missing '{to} ENCODING'"},
    {[](const RunOptions& o) { return !o.target && (o.letters_only || o.detect); },
     "'{letters_only}' and '{detect}' need '{to} ENCODING'"},
    {[](const RunOptions& o) { return o.detect && o.by_declaration; },
     "'{detect}' and '{by_declaration}' exclude each other"},
    {[](const RunOptions& o) { return !o.target && o.by_declaration; },
     "'{by_declaration}' needs '{to} ENCODING'"},
    {[](const RunOptions& o) {
       // The encoding of the pages is not known yet at this point, so a target passes if letters
       // can be recoded into it from either of the two encodings. Testing o.target first keeps the
       // dereferences valid without relying on the earlier rules.
       return o.letters_only && o.target &&
              !textlib::LetterRecodingBetween(Charset::kWindows1251, *o.target) &&
              !textlib::LetterRecodingBetween(Charset::kKoi8r, *o.target);
     },
     "'{letters_only}' recodes between windows-1251 and koi8-r only"},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// The span refers to a static table, so it and pointers to its rows stay valid as long as the
// program runs.
std::span<const OptionRow> OptionRows() {
  return kRows;
}

const OptionRow& OptionRowOf(std::string_view key) {
  for (const OptionRow& row : kRows) {
    if (row.key == key) return row;
  }
  // An unknown key here is a mistake in the program, not in the user's input, so it throws instead
  // of returning a message.
  throw std::logic_error("no option row " + std::string(key));
}

// Reads the text once from left to right: "'{ext}' needs" becomes "'--ext' needs". Inserted flags
// are not searched again. A key without a row is copied with its braces, and a "{" that is never
// closed ends the search, so the rest is copied unchanged.
std::string FlagText(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    // Without an opening brace close becomes npos as well, so the one test below ends the loop for
    // a missing brace of either kind.
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view key = text.substr(open + 1, close - open - 1);
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const OptionRow& r) { return r.key == key; });
    out.append(text.substr(at, open - at));
    out.append(row != std::end(kRows) ? std::string_view(row->flag)
                                      : text.substr(open, close - open + 1));
    at = close + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

std::vector<const OptionRow*> WindowOptionRows() {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : kRows) {
    // The comparison below reads through window, so rows without one must be left out before the
    // sort.
    if (row.window != nullptr) rows.push_back(&row);
  }
  // The table order puts the name boxes first, with places 1, 3, 2 and 4; sorted, detect comes
  // before names. std::sort doesn't keep equal elements in order, so each box needs a place of its
  // own.
  std::sort(rows.begin(), rows.end(), [](const OptionRow* a, const OptionRow* b) {
    return a->window->box_place < b->window->box_place;
  });
  return rows;
}

std::string OptionsConflict(const RunOptions& options) {
  for (const Conflict& conflict : kConflicts) {
    // The stored texts name options by key, so they pass through FlagText before a user sees them;
    // an empty string means the options agree.
    if (conflict.holds(options)) return FlagText(conflict.text);
  }
  return {};
}

std::optional<Charset> ParseEncoding(std::string_view name) {
  // This spelling is accepted here in any letter case, before the label table is asked.
  if (Lower(name) == "koi8r") return Charset::kKoi8r;
  const std::optional<Charset> named = textlib::CharsetOfLabel(name);
  // A known label is not enough: its encoding must also be one that pages can be converted into.
  if (!named || !textlib::IsTarget(*named)) return std::nullopt;
  return named;
}

std::vector<std::string> ParseExtensions(std::string_view list) {
  std::vector<std::string> extensions;
  std::size_t begin = 0;
  // The bound includes list.size() so that the part after the last comma is read too, even when it
  // is empty. For "htm,.shtml", 10 bytes long, begin goes from 0 to 4 and then to 11, which ends
  // the loop.
  while (begin <= list.size()) {
    // At the last part find gives npos, which min turns into the end of the list; without it,
    // comma + 1 would wrap round to 0 and the loop would start over.
    const std::size_t comma = std::min(list.find(',', begin), list.size());
    std::string item = ExtensionOfLine(list.substr(begin, comma - begin));
    // Empty parts are dropped, so "htm,,html" gives two extensions. Repeats are kept: "htm,htm"
    // gives HTM twice, and a scan by that list meets each matching file twice.
    if (!item.empty()) extensions.push_back(std::move(item));
    begin = comma + 1;
  }
  return extensions;
}

}  // namespace convert
