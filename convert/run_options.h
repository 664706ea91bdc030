// The run's options as data: what the user chose for a run (RunOptions) and
// one row per option, from which the command line, the window's option boxes,
// the saved settings and the batch question's facts are all built. An
// option's flag, INI key and object name are written in its row alone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/page/charset.h"
#include "convert/page/document.h"
#include "convert/page_extensions.h"
#include "platform/file_io.h"

namespace convert {

// What the user chose for a run; set by name, never by position.
struct RunOptions {
  // The encoding every page is written in; none: each page keeps its own.
  std::optional<Charset> target = std::nullopt;
  // Recode Windows-1251 and KOI8-R with the byte maps alone, as the first
  // versions did; a page declaring UTF-8 is then left as it is.
  bool letters_only = false;
  bool lowercase_names = false;  // save under the lower-cased file name
  // Move file names (and, with recursive, sub-folder names) that are not
  // UTF-8 to UTF-8, the links to them following.
  bool names_to_utf8 = false;
  // Extensions taken from folders, without the dot, in the order given.
  std::vector<std::string> extensions = DefaultExtensions();
  bool recursive = false;  // folders give the files of their sub-folders too
  // A page whose content contradicts its declaration, or that declares
  // nothing, is converted from the encoding its content reads as, and then
  // declares the target.
  bool detect = false;
  // Without detect: a page whose content surely contradicts its declaration
  // is still converted as declared (else it is skipped, never made worse in
  // silence).
  bool by_declaration = false;
  // Text decoded twice is repaired before any conversion. Ignored with
  // letters_only, which recodes bytes, not characters.
  bool repair = false;
  bool dry_run = false;     // decide everything, check the write, write nothing
  bool no_journal = false;  // keep no undo journal of the run
  // Every break CR LF, as the window saves; or each page's own breaks, as the
  // command line keeps them, so that a page with nothing to convert is not
  // written.
  LineBreaks line_breaks = LineBreaks::kCrLf;
  // Leave flushing the pages and the journal to the system: by default each
  // page, and the journal's record of it, is on disk before it is reported.
  bool no_sync = false;
  int jobs = 0;        // files worked on at once; 0 lets the program choose
  bool quiet = false;  // report only skipped files and errors
  // How the command line tells what it did: words, or one JSON object a line.
  enum class Format { kText, kJson };
  Format format = Format::kText;
};

// The commands of a run, as a set: the ones an option is taken by.
enum Command : unsigned {
  kRunCommand = 1,       // convert files in place
  kFilterCommand = 2,    // the one PATH "-": standard input to standard output
  kCheckCommand = 4,     // tell what each page declares and reads as, write nothing
  kUndoCommand = 8,      // take a run back
  kListRunsCommand = 16  // list the runs the journal keeps
};

// Where the window has the option: a check box on the settings page, saved
// in the settings file, and a line of the batch question's facts.
struct WindowOption {
  const char* object;   // the check box's object name
  const char* caption;  // UTF-8
  const char* section;  // of the settings file
  const char* key;
  bool default_on;  // the value of a first start
  // Written only once it differs from its default or was written before,
  // so that a first close writes the settings of old alone.
  bool written_once_set;
  // Its place among the window's boxes and settings, and the question's
  // facts (the window's own facts have places of their own).
  int box_place;
  int fact_place;
  const char* fact_on;   // the fact when ticked; null for none
  const char* fact_off;  // the fact when not; null for none
};

// One option. A text naming options writes {key} for each (FlagText), so that
// the flag is spelled in its row alone.
struct OptionRow {
  const char* key = nullptr;  // names the row in texts
  const char* flag = nullptr;
  char letter = 0;                   // its short form, or 0
  const char* value_name = nullptr;  // the value it takes, named for --help; null for none
  bool value_optional = false;       // given only as --flag=VALUE
  // How a switch sets the options; null for an option with a value or a
  // switch with an effect of its own (take, handed "").
  bool RunOptions::*on = nullptr;
  // Takes the option's value into options; returns why it is wrong (a text
  // naming options by {key}), or "" when it is right.
  std::string (*take)(std::string_view value, RunOptions& options) = nullptr;
  // The command it starts instead of a run (one of Command), or 0 for an
  // option of a command.
  unsigned starts = 0;
  unsigned taken_by = 0;  // the commands that accept it
  // Why the filter refuses it, when its own reason; null: it stands in the
  // filter's list of options that it refuses.
  const char* filter_refusal = nullptr;
  const char* help = nullptr;            // its lines of --help after the flag column, "\n" between
  const WindowOption* window = nullptr;  // null when the window has no box for it
};

// Every option, in the order --help lists them.
std::span<const OptionRow> OptionRows();

// The row of that key; it must exist.
const OptionRow& OptionRowOf(std::string_view key);

// text with each {key} replaced by that row's flag. A key no row has stays as
// it is written, so a test finds it.
std::string FlagText(std::string_view text);

// The rows the window has, in the order of its boxes.
std::vector<const OptionRow*> WindowOptionRows();

// Why the options of a run do not go together (a text naming options by
// their flags), or "" when they do.
std::string OptionsConflict(const RunOptions& options);

// How far each write of the run reaches before its page is reported.
inline platform::Durability DurabilityOf(const RunOptions& options) {
  return options.no_sync ? platform::Durability::kUnflushed : platform::Durability::kFlushed;
}

// A label of an encoding (windows-1251, cp1251, koi8-r, utf-8, ...) or koi8r,
// in any letter case.
std::optional<Charset> ParseEncoding(std::string_view name);

// A comma-separated extension list, each item read like a line of the window's
// extension list: blanks around it and one leading dot dropped, empty items
// passed over.
std::vector<std::string> ParseExtensions(std::string_view list);

}  // namespace convert
