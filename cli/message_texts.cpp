/*
 * Turns the results of conversions, checks and folder walks into the words of the output lines.
 * Enum values choose a phrase, and most functions return a fragment for the caller to join to a
 * path, with no line break. LinkOutLine, NoPagesLine and UnreadableLine instead return a whole
 * line, break included. Some texts build on others: SkipLineText extends SkipText, and NotesText
 * quotes NameKeptText. Paths pass through Printable before they are joined, and texts that name an
 * option in braces pass through FlagText.
 */
#include "cli/message_texts.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/printable.h"
#include "convert/run_options.h"
#include "textlib/detect.h"
#include "textlib/encodings.h"

namespace cli {
namespace {

std::string CodePointName(char32_t c) {
  char code[16];
  // Four digits are the least, not the most: 0x416 gives U+0416 and 0x1F600 gives U+1F600. Even
  // eight digits, the most 32 bits can need, take 11 bytes with the end mark, so 16 hold any
  // value.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

std::string LowerName(std::optional<convert::Charset> charset) {
  // The word is meant to stand inside a sentence; the JSON output has null in its place.
  if (!charset) return "none";
  std::string name(textlib::EncodingOf(*charset).name);
  // tolower is defined only for unsigned char values and EOF, so a plain char that may be negative
  // is cast first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

// Only for nouns whose plural adds an s. Zero takes the plural: 0 gives "0 files", 1 gives "1
// file".
std::string Count(std::size_t n, const char* noun) {
  return std::to_string(n) + ' ' + noun + (n == 1 ? "" : "s");
}

// target matters only to kNoEscapeFits, which names the encoding that lacks the character; the
// other reasons read what they need from result.
std::string SkipText(const convert::RecodeResult& result, convert::Charset target) {
  switch (result.reason) {
    case convert::SkipReason::kNoSuchFile:
      return "no such file";
    case convert::SkipReason::kNotAFile:
      return "not a regular file";
    case convert::SkipReason::kHoldsZeroByte:
      return "holds a zero byte";
    case convert::SkipReason::kInvalidUtf8:
      return "declares UTF-8 but is not valid UTF-8";
    case convert::SkipReason::kNoEscapeFits:
      return CodePointName(result.unwritable) + " cannot be written in " +
             std::string(textlib::EncodingOf(target).name) +
             " and no reference fits where it stands";
    case convert::SkipReason::kServedOtherwise:
      return "served as " + result.served + ", a line this run cannot rewrite";
    case convert::SkipReason::kReadsOtherwise:
      return "declares " + LowerName(result.declares) + " but reads as " +
             LowerName(result.reads_as) +
             convert::FlagText(
                 " ({detect} converts it by its content, {by_declaration} as declared)");
    case convert::SkipReason::kUndeclaredUnsure:
      return "declares no encoding and its content reads as none for sure";
    case convert::SkipReason::kNone:
      return "";
  }
  // Reached only by a value that none of the cases lists.
  return "";
}

std::string SkipLineText(const convert::RecodeResult& result, convert::Charset target) {
  // The hint of a page read otherwise ends its line.
  const bool a_file_stays = result.reason != convert::SkipReason::kNoSuchFile &&
                            result.reason != convert::SkipReason::kNotAFile &&
                            result.reason != convert::SkipReason::kReadsOtherwise;
  return SkipText(result, target) + (a_file_stays ? ", left as it was" : "");
}

std::string_view VerdictWord(convert::Verdict verdict) {
  switch (verdict) {
    case convert::Verdict::kOk:
      return "ok";
    case convert::Verdict::kMismatch:
      return "mismatch";
    case convert::Verdict::kUndeclared:
      return "undeclared";
    case convert::Verdict::kAscii:
      return "ascii";
    case convert::Verdict::kUnknown:
      return "unknown";
  }
  return "";
}

std::string VerdictDetail(convert::Verdict verdict, const convert::PageEncoding& page,
                          const std::string& served) {
  const std::string reading(textlib::ReadingName(page.found.reading));
  // The server's charset is named wherever it reaches the browser.
  const std::string by_server = page.served && !served.empty() ? "served as " + served : "";
  switch (verdict) {
    case convert::Verdict::kMismatch: {
      // A mismatch can have two causes, each adding its part: the server and the page disagree, or
      // the declaration does not suit the content. With both, the result runs ": served as X,
      // declares Y, reads as Z".
      std::string detail =
          ": " + (by_server.empty() ? "declares " + convert::DeclaredName(page) : by_server);
      if (convert::ServerDisagrees(page)) detail += ", declares " + LowerName(page.in_page);
      // declared is dereferenced without a test, so a mismatch verdict must come with a page that
      // has it set.
      if (textlib::DeclarationLooksWrong(*page.declared, page.found)) {
        detail += ", reads as " + reading;
      }
      return detail;
    }
    case convert::Verdict::kUndeclared:
      return ": reads as " + reading;
    case convert::Verdict::kOk:
      // A page in another alphabet's encoding says which: the detector reads
      // only Russian ones, so its declaration is all there is to tell.
      if (by_server.empty() && page.declared && !textlib::EncodingOf(*page.declared).russian) {
        return ": declares " + convert::DeclaredName(page);
      }
      // An ok page mostly needs no detail, so the line ends after its path unless the server's
      // charset is to be named.
      return by_server.empty() ? "" : ": " + by_server;
    case convert::Verdict::kAscii:
    case convert::Verdict::kUnknown:
      return by_server.empty() ? "" : ": " + by_server;
  }
  return "";
}

std::string ErrorText(const convert::FileReport& report, const std::string& path) {
  // A failure may concern another path than the entry's own, such as the name being renamed to.
  // When error_path is set, the messages below name that one.
  const std::string& named = report.error_path.empty() ? path : report.error_path;
  std::string text;
  switch (report.fault) {
    case platform::FileFault::kCannotOpen:
      text = "cannot read " + Printable(named);
      break;
    case platform::FileFault::kCannotCreate:
      text = "cannot replace " + Printable(named);
      break;
    case platform::FileFault::kNameTaken:
      text = "cannot rename to " + Printable(named) + ": a different file has that name";
      break;
    case platform::FileFault::kWriteShort:
      text = "cannot write " + Printable(named);
      break;
    case platform::FileFault::kOverCapacity:
      // The shift turns bytes into whole MiB, rounding down: a limit of 3 << 20 bytes would print
      // as 3.
      text = "larger than " + std::to_string(convert::kBatchPageLimit >> 20) +
             convert::FlagText(
                 " MiB, the most a page is read whole (the filter takes any length: "
                 "tarvolin-recode {to} ENCODING - <PAGE >NEW)");
      break;
    case platform::FileFault::kChanged:
      text = "changed while it was converted; left as it is";
      break;
    case platform::FileFault::kCannotRemove:
      text = "cannot remove the old name " + Printable(named);
      break;
    // These two have no wording of their own and pass on the message the report carries.
    case platform::FileFault::kHeld:
    case platform::FileFault::kOther:
      text = Printable(report.error);
      break;
  }
  // Added after the switch so that it follows whichever text was chosen, as in "cannot write PATH:
  // REASON".
  if (!report.reason.empty()) text += ": " + report.reason;
  return text;
}

std::string LinkOutLine(const std::string& path) {
  return "skipped " + Printable(path) + ": link to a file outside the folder: left alone\n";
}

std::string NoPagesLine(const std::string& folder, std::size_t subfolders) {
  return "no pages in " + Printable(folder) + " (" + std::to_string(subfolders) +
         (subfolders == 1 ? " sub-folder" : " sub-folders") +
         convert::FlagText(": {recursive} takes them)\n");
}

// The text opens with a semicolon because it is appended to a counts line already begun; an empty
// result leaves that line as it is.
std::string SkipHintText(convert::SkipReason reason, std::size_t count) {
  if (reason != convert::SkipReason::kReadsOtherwise) return {};
  return "; " + std::to_string(count) +
         convert::FlagText(" read as another encoding than declared: {detect} converts them");
}

std::string UnreadableLine(const platform::Unreadable& entry) {
  return "error " + Printable(entry.path) + ": cannot read it: " + std::strerror(entry.error) +
         '\n';
}

// wanted is used only where another file stands in the way, kTaken and kShared.
std::string NameKeptText(convert::NameKept kept, const std::string& wanted) {
  switch (kept) {
    case convert::NameKept::kNo:
      return "";
    case convert::NameKept::kUnsure:
      return "its encoding is unsure";
    case convert::NameKept::kTaken:
      return Printable(wanted) + " exists";
    case convert::NameKept::kShared:
      return "another file takes " + Printable(wanted) + " too";
  }
  return "";
}

std::string NotesText(const convert::RecodeResult& result) {
  // Notes are gathered before any bracket is written, so the empty case and the separators are
  // settled in one place. Two repaired runs on an undeclared page give " (2 runs repaired;
  // declares no encoding)", with the leading space that parts it from the path.
  std::vector<std::string> notes;
  if (result.repaired != 0) notes.push_back(Count(result.repaired, "run") + " repaired");
  if (result.references != 0) {
    notes.push_back(Count(result.references, "character") + " written as references");
  }
  if (result.undeclared) notes.push_back("declares no encoding");
  if (result.absolute_base) notes.push_back("links left alone under an absolute <base href>");
  if (result.name_case_kept) notes.push_back("name kept its case: its encoding is unsure");
  // Tested here because kNo gives an empty text, which would leave "name kept: " with no reason
  // after it.
  if (result.name_kept != convert::NameKept::kNo) {
    notes.push_back("name kept: " + NameKeptText(result.name_kept, result.wanted_path));
  }
  if (notes.empty()) return "";
  std::string text = " (";
  for (std::size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? "" : "; ") + notes[i];
  return text + ")";
}

}  // namespace cli
