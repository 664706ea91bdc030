#include "cli/command_line.h"

#include <algorithm>
#include <cctype>

#include "textlib/byte_maps.h"
#include "textlib/encodings.h"

namespace cli {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

CommandLine UsageError(std::string message) {
  CommandLine result;
  result.action = CommandLine::kUsageError;
  result.error = std::move(message);
  return result;
}

// 1 to 64, or 0 for anything else.
int ParseJobs(const std::string& text) {
  if (text.empty() || text.size() > 2) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= 64 ? n : 0;
}

// --undo [RUN] and --list-runs stand alone: no target, no other paths.
CommandLine JournalCommand(CommandLine command) {
  Options& options = command.options;
  const bool undo = command.action == CommandLine::kUndo;
  const std::string name = undo ? "--undo" : "--list-runs";
  if (options.target || options.lowercase_names || options.letters_only || options.recursive ||
      options.dry_run || options.no_journal || options.no_sync || options.detect ||
      options.repair || options.jobs != 0 || options.names_to_utf8 || options.crlf) {
    return UsageError("'" + name + "' takes no other option");
  }
  if (options.paths.size() > (undo ? 1U : 0U)) {
    return UsageError(undo ? "'--undo' takes at most one RUN" : "'--list-runs' takes no PATH");
  }
  if (undo && !options.paths.empty()) options.undo_run = options.paths.front();
  options.paths.clear();
  return command;
}

// --check writes nothing: only the options that choose the files, --jobs and --quiet.
CommandLine CheckCommand(CommandLine command) {
  const Options& options = command.options;
  if (options.target || options.lowercase_names || options.letters_only || options.dry_run ||
      options.no_journal || options.no_sync || options.detect || options.repair ||
      options.names_to_utf8 || options.crlf) {
    return UsageError("'--check' takes only '--ext', '--recursive', '--jobs' and '--quiet'");
  }
  if (options.paths.empty()) return UsageError("no PATH given");
  return command;
}

}  // namespace

std::optional<convert::Charset> ParseEncoding(std::string_view name) {
  if (Lower(name) == "koi8r") return convert::Charset::kKoi8r;
  const std::optional<convert::Charset> named = textlib::CharsetOfLabel(name);
  if (!named || !textlib::IsTarget(*named)) return std::nullopt;
  return named;
}

std::vector<std::string> ParseExtensions(std::string_view list) {
  std::vector<std::string> extensions;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    const std::size_t comma = std::min(list.find(',', begin), list.size());
    std::string item = convert::ExtensionOfLine(list.substr(begin, comma - begin));
    if (!item.empty()) extensions.push_back(std::move(item));
    begin = comma + 1;
  }
  return extensions;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  Options& options = result.options;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return {CommandLine::kHelp, {}, {}};
    if (arg == "--version") return {CommandLine::kVersion, {}, {}};

    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);

    if (name == "--to" || name == "--ext" || name == "--jobs") {
      if (!value) {
        if (i + 1 == args.size()) return UsageError("option '" + name + "' needs a value");
        value = args[++i];
      }
      if (name == "--to") {
        const auto target = ParseEncoding(*value);
        if (!target) {
          const bool known = textlib::CharsetOfLabel(*value).has_value();
          return UsageError((known ? "cannot convert into '" : "unknown encoding '") + *value +
                            "' (use utf-8 or a single-byte encoding such as windows-1251, "
                            "koi8-r, ibm866, iso-8859-5, x-mac-cyrillic, koi8-u or windows-1252)");
        }
        options.target = *target;
      } else if (name == "--jobs") {
        options.jobs = ParseJobs(*value);
        if (options.jobs == 0) return UsageError("'--jobs' takes a number from 1 to 64");
      } else {
        options.extensions = ParseExtensions(*value);
        if (options.extensions.empty()) return UsageError("'--ext' needs at least one extension");
      }
      continue;
    }
    if (name == "--check") {
      if (value) return UsageError("option '--check' takes no value");
      result.action = CommandLine::kCheck;
      continue;
    }
    if (name == "--undo" || name == "--list-runs") {
      result.action = name == "--undo" ? CommandLine::kUndo : CommandLine::kListRuns;
      if (value && name == "--undo") {
        options.paths.push_back(*value);
      } else if (value) {
        return UsageError("option '" + name + "' takes no value");
      }
      continue;
    }
    bool* flag = name == "--lowercase-names" ? &options.lowercase_names
                 : name == "--no-journal"    ? &options.no_journal
                 : name == "--no-sync"       ? &options.no_sync
                 : name == "--letters-only"  ? &options.letters_only
                 : name == "--recursive"     ? &options.recursive
                 : name == "--dry-run"       ? &options.dry_run
                 : name == "--quiet"         ? &options.quiet
                 : name == "--detect"        ? &options.detect
                 : name == "--names-to-utf8" ? &options.names_to_utf8
                 : name == "--repair"        ? &options.repair
                 : name == "--crlf"          ? &options.crlf
                                             : nullptr;
    if (flag == nullptr) return UsageError("unrecognised option '" + name + "'");
    if (value) return UsageError("option '" + name + "' takes no value");
    *flag = true;
  }
  if (result.action == CommandLine::kCheck) return CheckCommand(std::move(result));
  if (result.action != CommandLine::kRun) return JournalCommand(std::move(result));
  if (options.repair && options.letters_only) {
    return UsageError("'--repair' repairs characters: it takes no '--letters-only'");
  }
  if (options.repair && !options.target && (options.detect || options.lowercase_names)) {
    return UsageError("'--repair' without '--to' takes no '--detect' or '--lowercase-names'");
  }
  if (!options.target && !options.names_to_utf8 && !options.repair) {
    return UsageError("missing '--to ENCODING'");
  }
  if (!options.target && (options.letters_only || options.detect)) {
    return UsageError("'--letters-only' and '--detect' need '--to ENCODING'");
  }
  if (options.letters_only && options.target &&
      !textlib::LetterRecodingBetween(convert::Charset::kWindows1251, *options.target) &&
      !textlib::LetterRecodingBetween(convert::Charset::kKoi8r, *options.target)) {
    return UsageError("'--letters-only' recodes between windows-1251 and koi8-r only");
  }
  if (options.paths.empty()) return UsageError("no PATH given");
  const bool reads_input =
      std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end();
  if (reads_input && options.paths.size() > 1) {
    return UsageError("'-' (standard input) takes no other PATH; name a file '-' as ./-");
  }
  if (reads_input && (options.lowercase_names || options.recursive || options.dry_run)) {
    return UsageError("'-' (standard input) takes no --lowercase-names, --recursive or --dry-run");
  }
  if (reads_input && options.names_to_utf8) {
    return UsageError("'-' (standard input) has no name to move: no --names-to-utf8");
  }
  if (reads_input && options.repair) return UsageError("'-' (standard input) takes no --repair");
  return result;
}

bool IsFilter(const Options& options) {
  return options.paths.size() == 1 && options.paths.front() == "-";
}

std::string HelpText() {
  return R"(Usage: tarvolin-recode --to ENCODING [OPTION]... PATH...
  or:  tarvolin-recode --names-to-utf8 [OPTION]... PATH...
  or:  tarvolin-recode --repair [OPTION]... PATH...
  or:  tarvolin-recode --check [--ext LIST] [--recursive] [--jobs N] [--quiet] PATH...
  or:  tarvolin-recode --to ENCODING [--letters-only] -
  or:  tarvolin-recode --undo [RUN]
  or:  tarvolin-recode --list-runs
Convert Russian HTML pages between Windows-1251, KOI8-R, UTF-8 and the other
Cyrillic encodings (IBM866, ISO-8859-5, Mac Cyrillic, KOI8-U), in place.

A page that declares another encoding than ENCODING (in a <meta> charset
declaration, its XML declaration, or a style sheet's leading @charset; words
in text never declare) is decoded and written in ENCODING, and its
declarations are rewritten, also those in comments. A character that ENCODING lacks becomes a
reference that reads the same: &#N; in HTML, \uXXXX in <script>, a CSS escape
in <style> and in .css files. A plain text file (.txt) that would need one,
a character where no escape fits, and a page declaring UTF-8 whose bytes are
not UTF-8 are skipped and left as they were. Each page keeps its own line
breaks (LF, CR LF, a mix, none at the end), unless --crlf makes them all
CR LF; each file is replaced whole, so a failure never leaves one cut short. A file holding a zero byte is no text
page: it is skipped and left as it was.

A PATH that is a file is taken as given; one that names nothing is an error.
A folder gives its files whose extension is in the extension list (names
compared regardless of case, hidden files passed over), in order of name.
A page of up to 256 MiB is converted whole; a longer one is an error (the
filter below takes any length).

Options:
  --to ENCODING      windows-1251 (or cp1251), koi8-r (or koi8r), utf-8,
                     ibm866 (or cp866), iso-8859-5, x-mac-cyrillic or
                     koi8-u, or any other label browsers take, any case
  --letters-only     recode only the letters between windows-1251 and koi8-r
                     with the byte maps, every other byte kept as it is
                     (pages declaring UTF-8 are left as they are)
  --lowercase-names  save each file under its lower-cased file name (folder
                     names are kept); an existing different file under that
                     name is never overwritten; a name not in UTF-8 is
                     lower-cased in the encoding its letters read as, or
                     keeps its case when they read surely as none. Links to
                     renamed files follow, also through a relative
                     <base href>; under an absolute one they stay
  --names-to-utf8    give each file whose name is not UTF-8, and with
                     --recursive each sub-folder below a PATH folder (never
                     PATH itself), the UTF-8 form of the encoding its name
                     reads as (Windows-1251, KOI8-R, CP866, ...; told by its
                     letters, case included), and rewrite every relative
                     link to them in the run's pages, also through a
                     renamed folder: raw in a page that stays UTF-8, else
                     as %XX-escaped UTF-8, which browsers and servers
                     resolve whatever the page's encoding. A name no
                     encoding reads surely, or whose new name something
                     else has (or another file would take), keeps its
                     name and is reported (exit status 1). Without --to,
                     pages keep their encoding: only names and links change
  --ext LIST         extensions taken from folders, comma-separated
                     (default: htm,html)
  --recursive        take the files of sub-folders too, at any depth (links
                     to folders are not followed; a folder named as PATH is
                     taken as given); a folder or entry that cannot be read
                     is an error line, counted as "unreadable"
  --detect           convert a page whose content contradicts its declaration,
                     or that declares none, from the encoding its content
                     reads as (any of the encodings above), and make it
                     declare ENCODING: its declarations rewritten, or
                     <meta charset="..."> added at the start of <head>;
                     a page of ASCII alone or of no sure reading follows its
                     declaration as without the option
  --repair           repair text decoded twice (UTF-8 read as windows-1251
                     or windows-1252, KOI8-R read as windows-1251, and the
                     like) where a reader reads it: in text, <title> and
                     <textarea>; never in tags, attribute values, comments,
                     scripts or style sheets. A run is repaired only when it
                     reads as far likelier Russian and its repair damaged
                     again gives it back exactly. With --to the page is
                     repaired as the conversion reads it, then converted;
                     without --to it stays in the encoding its content reads
                     as and is written only when it held text to repair
  --crlf             write every line break as CR LF, as the window does
                     (a page whose breaks are not all CR LF is then written)
  --dry-run          write nothing; report what would happen
  --no-journal       keep no undo journal of this run
  --no-sync          do not wait for the disk: by default each page, and the
                     journal's record of it, is flushed to disk before it is
                     reported, so a power cut leaves every page old or new
  --jobs N           work on up to N files at once (default: 4); the
                     results and their order are those of one at a time
  --quiet            print only skipped files and errors
  --help             show this help and exit
  --version          show the version and exit
  --                 end of options: every later argument is a PATH

Output: one line per file, in the order taken, on standard output
"converted PATH" or "saved PATH" (written back with nothing to convert),
either followed by " -> NEWPATH" when the file got a new name and by
notes in brackets: the number of runs repaired (--repair), the number of
characters written as references, "declares
no encoding", "links left alone under an absolute <base href>", "name kept its
case: its encoding is unsure", "name kept: its encoding is unsure", "name
kept: NEWPATH exists", "name kept: another file takes NEWPATH too"; or
"skipped PATH: reason"; a renamed folder gets "renamed FOLDER/ -> NEWFOLDER/"
after the pages, one kept "kept FOLDER/: " and why; or on standard
error "error PATH: what failed: the system's reason" ("cannot replace PATH:
Permission denied", "no such file"); then a line with the counts. A control character or a byte outside
UTF-8 in a name prints as \xHH, a backslash as \\. A file reached twice is
taken once. A failing file does not stop the others. An interrupt (Ctrl+C)
starts no further file.

Check: --check writes nothing and prints one line per file, beginning with
its verdict: "ok PATH" (its content agrees with its declaration), "mismatch
PATH: declares X, reads as Y", "undeclared PATH: reads as Y", "ascii PATH"
(no byte outside ASCII) or "unknown PATH" (declares nothing, and its content
tells nothing sure); then the counts. A label the rules do not know counts as
no declaration. A page is called a mismatch only from 16 Russian letters.
A page holding text decoded twice gets a further line, "mojibake PATH: N
runs, UTF-8 read as windows-1251" (or however it was misread). Exit status 1
when any page is a mismatch, undeclared or holds such text (or could not be
read), 0 otherwise.

Filter: with the one PATH "-", one page is read from standard input and
written converted to standard output, as the file would be written; nothing
is written to disk and no journal is kept. A page the batch would skip comes
out as it came in, and "skipped -: reason" goes to standard error; nothing
else is printed. A page over 64 MiB is streamed through in pieces of about
1 MiB, each cut before a tag that opens a line in plain text, so no piece
splits a character, a line break or a tag; what the first 64 MiB declare
decides for the whole page. A fault met after output began (a zero byte,
bytes that are not UTF-8, a character with no escape, 64 MiB where no tag
opens a line) ends the output there with "error -: ..." and status 1, so
check the status. Name a file called "-" as ./-.

Undo: every run keeps the old file of each page it replaces in a journal,
$XDG_STATE_HOME/tarvolin/undo/ (by default ~/.local/state/tarvolin/undo/),
the last 10 runs and at most 1 GiB. --list-runs lists the runs, newest first,
with their date, the number of pages and their folder. --undo takes back the
last run, --undo RUN a named one: every page that still holds what the run
wrote gets its old bytes, name and mode back; a page changed since is kept as
it is and reported ("changed PATH").

A page that already holds what would be written (it declares ENCODING or
nothing, needs no conversion, keeps its name and, with --crlf, has CR LF
breaks) is not written at all: its inode, links and time stay. It prints "already ENCODING
PATH", or "unchanged PATH" when it declares nothing.

Exit status: 0 when every file was converted, saved or already right (or, undoing, every
page is back), 1 when any was skipped, failed or changed since the run (or a
name not in UTF-8 was kept), 2 for
a wrong command line, 130 when interrupted.
)";
}

}  // namespace cli
