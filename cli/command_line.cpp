#include "cli/command_line.h"

#include <algorithm>
#include <cctype>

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

}  // namespace

std::optional<convert::Charset> ParseEncoding(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "windows-1251" || lower == "cp1251") return convert::kWindows1251;
  if (lower == "koi8-r" || lower == "koi8r") return convert::kKoi8r;
  return std::nullopt;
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
          return UsageError("unknown encoding '" + *value + "' (use windows-1251 or koi8-r)");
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
    bool* flag = name == "--lowercase-names" ? &options.lowercase_names
                 : name == "--recursive"     ? &options.recursive
                 : name == "--dry-run"       ? &options.dry_run
                 : name == "--quiet"         ? &options.quiet
                                             : nullptr;
    if (flag == nullptr) return UsageError("unrecognised option '" + name + "'");
    if (value) return UsageError("option '" + name + "' takes no value");
    *flag = true;
  }
  if (options.target == convert::kNoCharset) return UsageError("missing '--to ENCODING'");
  if (options.paths.empty()) return UsageError("no PATH given");
  return result;
}

std::string HelpText() {
  return R"(Usage: tarvolin-recode --to ENCODING [OPTION]... PATH...
Recode Russian HTML pages between Windows-1251 and KOI8-R, in place.

A page that declares the other encoding than ENCODING in its charset
declaration has its letters recoded and the declaration rewritten. Every page
is written back, converted or not, with CR LF line breaks; each file is
replaced whole, so a failure never leaves one cut short. A file holding a zero
byte is no text page: it is skipped and left as it was.

A PATH that is a file is taken as given. A folder gives its files whose
extension is in the extension list (names compared regardless of case, hidden
files passed over), in order of name.

Options:
  --to ENCODING      windows-1251 (or cp1251) or koi8-r (or koi8r), any case
  --lowercase-names  save each file under its lower-cased file name (folder
                     names are kept); an existing different file under that
                     name is never overwritten
  --ext LIST         extensions taken from folders, comma-separated
                     (default: htm,html)
  --recursive        take the files of sub-folders too (links to folders are
                     not followed; a folder named as PATH is taken as given)
  --dry-run          write nothing; report what would happen
  --jobs N           put up to N files in place at once (default: 4); the
                     results and their order are those of one at a time
  --quiet            print only skipped files and errors
  --help             show this help and exit
  --version          show the version and exit
  --                 end of options: every later argument is a PATH

Output: one line per file, in the order taken, on standard output
"converted PATH", "saved PATH" (written back with nothing to convert; either
followed by " -> NEWPATH" when the file got a lower-cased name) or "skipped
PATH: reason", or on standard error "error PATH: message: the system's
reason"; then a line with the counts. A control character or a byte outside
UTF-8 in a name prints as \xHH, a backslash as \\. A file reached twice is
taken once. A failing file does not stop the others. An interrupt (Ctrl+C)
starts no further file.

Exit status: 0 when every file was converted or saved, 1 when any was
skipped or failed, 2 for a wrong command line, 130 when interrupted.
)";
}

}  // namespace cli
