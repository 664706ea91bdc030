// The text of --help: what the program does, its options (from their rows)
// and what it prints.
#include "cli/command_line.h"

#include <algorithm>

#include "convert/run_options.h"

namespace cli {
namespace {

// Where the text of an option's help begins.
constexpr std::size_t kHelpColumn = 21;

constexpr char kAbout[] = R"(Usage: tarvolin-recode {to} ENCODING [OPTION]... PATH...
  or:  tarvolin-recode {names_to_utf8} [OPTION]... PATH...
  or:  tarvolin-recode {repair} [OPTION]... PATH...
  or:  tarvolin-recode {check} [{ext} LIST] [{recursive}] [{jobs} N] [{quiet}] PATH...
  or:  tarvolin-recode {to} ENCODING [{letters_only}] -
  or:  tarvolin-recode {undo} [{dry_run}] [RUN|PATH]...
  or:  tarvolin-recode {list_runs}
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
breaks (LF, CR LF, a mix, none at the end), unless {crlf} makes them all
CR LF; each file is replaced whole, so a failure never leaves one cut short. A file holding a zero byte is no text
page (unless a UTF-16 byte-order mark opens it, or its server sends it as
UTF-16): it is skipped and left as it was.

A PATH that is a file is taken as given; one that names nothing is an error.
A folder gives its files whose extension is in the extension list (names
compared regardless of case, hidden files passed over), in order of name.
A page of up to 256 MiB is converted whole; a longer one is an error (the
filter below takes any length).

Options:
)";

// Starts with a line break, which leaves a blank line between the last option row and this text.
// The sizes and exit statuses are typed by hand: the pieces of about 1 MiB are kFilterPiece in
// cli/filter_run.h, and the filter's status of 0 or 1 is what RunFilter returns, so a change there
// has to be repeated here. Backslashes, as in \xHH and \\, print just as they stand.
constexpr char kAfterOptions[] = R"(
Output: one line per file, in the order taken, on standard output
"converted PATH" or "saved PATH" (written back with nothing to convert),
either followed by " -> NEWPATH" when the file got a new name and by
notes in brackets: the number of runs repaired ({repair}), the number of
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

Check: {check} writes nothing and prints one line per file, beginning with
its verdict: "ok PATH" (its content agrees with its declaration; "ok PATH:
declares X" for an encoding of another alphabet), "mismatch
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
the last 10 runs and at most 1 GiB. {list_runs} lists the runs, newest first,
with their date, the number of pages and their folder. {undo} RUN... takes
back the runs of those ids, {undo} PATH the newest run that touched a page at
or under PATH, and {undo} alone the newest run whose pages all lie in the
working folder or below it; the first line says which run it took and why.
Every page that still holds what the run wrote gets its old bytes, name and
mode back; a page changed since is kept as it is and reported ("changed
PATH"), with the later run that changed it when the journal holds one. Runs
made at once on one tree pass a page from one to the next: named together,
each page is taken back through them in the order they changed it. With
{dry_run}, {undo} lists what it would restore and writes nothing.

A page that already holds what would be written (it declares ENCODING or
nothing, needs no conversion, keeps its name and, with {crlf}, has CR LF
breaks) is not written at all: its inode, links and time stay. It prints "already ENCODING
PATH", or "unchanged PATH" when it declares nothing.

Exit status: 0 when every file was converted, saved or already right (or, undoing, every
page is back), 1 when any was skipped, failed or changed since the run (or a
name not in UTF-8 was kept), 2 for
a wrong command line, 130 when interrupted.
)";

// "  --jobs N, -j N    work on ...": the flag, its value and its short form,
// then the help's lines, each further one under the first.
std::string OptionLines(const char* flag, char letter, const char* value_name, bool value_optional,
                        std::string_view help) {
  // Stays empty for a flag that takes no value, so it can be appended below without a test.
  std::string value;
  // The value carries its own separator: a required N gives " N", an optional one "[=N]" with no
  // space before it.
  if (value_name != nullptr)
    value = value_optional ? std::string("[=") + value_name + "]" : std::string(" ") + value_name;
  std::string lines = std::string("  ") + flag + value;
  // The short form repeats the value. For --jobs with letter j and value N the line is now "
  // --jobs N, -j N", 16 characters long; letter 0 means there is no short form.
  if (letter != 0) lines += std::string(", -") + letter + value;
  // Pads up to the help column, but with two spaces at least. The 16 characters above get 5 and
  // reach column 21; a line of 30 gets 2, and its help simply starts further right. The inner min
  // keeps the unsigned subtraction from wrapping round on such a long line.
  lines.append(std::max<std::size_t>(2, kHelpColumn - std::min(lines.size(), kHelpColumn)), ' ');
  std::size_t begin = 0;
  // The line break that ends a row is added only inside this loop, so help must hold some text, or
  // the next row would run on in the same line. A break at the very end of help adds no blank
  // line, because begin then equals the size.
  while (begin < help.size()) {
    // With no further break, find gives npos and min turns it into the end of the text. For
    // "ab\ncd" the pieces are 0 to 2 and 3 to 5; begin then becomes 6 and the loop stops.
    const std::size_t end = std::min(help.find('\n', begin), help.size());
    // The first line already stands after its flag and padding; the later ones need the full
    // indent to line up under the column.
    if (begin != 0) lines.append(kHelpColumn, ' ');
    lines.append(help.substr(begin, end - begin)).append("\n");
    begin = end + 1;
  }
  return lines;
}

}  // namespace

// Builds the text in the order it is printed: introduction, option rows, command rows, the "--"
// row, then the closing sections. The rows come from the tables, so an option added there with a
// help text appears here without a change.
std::string HelpText() {
  std::string text = kAbout;
  for (const convert::OptionRow& row : convert::OptionRows()) {
    // A row without help text is left out of the listing. The test must come before the call, as
    // OptionLines takes the help as a string_view, which cannot be made from a null pointer.
    if (row.help == nullptr) continue;
    text += OptionLines(row.flag, row.letter, row.value_name, row.value_optional, row.help);
  }
  for (const CommandRow& row : CommandRows()) {
    // Command rows are printed without a value, hence the null name; the false beside it then has
    // no effect.
    text += OptionLines(row.flag, row.letter, nullptr, false, row.help);
  }
  // Has no table row, so it is written out here; letter 0 leaves out a short form.
  text += OptionLines("--", 0, nullptr, false, "end of options: every later argument is a PATH");
  text += kAfterOptions;
  // Runs last, over the whole text, so that names in braces are handled alike in both long texts
  // and in the help of the rows.
  return convert::FlagText(text);
}

}  // namespace cli
