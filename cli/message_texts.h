// Every text tarvolin-recode prints about a file, one table per kind of
// message, each a switch without a default so that a new case cannot be
// missed.
#pragma once

#include <string>
#include <string_view>

#include "convert/batch.h"
#include "convert/batch_runner.h"
#include "convert/page/page_encoding.h"
#include "platform/folder_scan.h"

namespace cli {

// "1 file", "2 files".
std::string Count(std::size_t n, const char* noun);

// Why a file was left alone, bare ("holds a zero byte").
std::string SkipText(const convert::RecodeResult& result, convert::Charset target);

// The same as a skip line ends it: said to leave the file as it was where
// there is a file to leave.
std::string SkipLineText(const convert::RecodeResult& result, convert::Charset target);

// The verdict word of a --check line ("ok", "mismatch", ...).
std::string_view VerdictWord(convert::Verdict verdict);

// What a --check line says after its path (": declares X, reads as Y"), ""
// for a verdict that needs no more. served: the server's line that sends the
// page's charset (ServedText), "" when none does.
std::string VerdictDetail(convert::Verdict verdict, const convert::PageEncoding& page,
                          const std::string& served = {});

// What an error line says after "error PATH: ": the failure in the command
// line's words, with the system's reason when it gave one. path is the entry
// the line is about.
std::string ErrorText(const convert::FileReport& report, const std::string& path);

// The line for a link in a folder walked that leads outside it.
std::string LinkOutLine(const std::string& path);

// The hint for a folder that gave no page, not walked below: its sub-folders
// would give them.
std::string NoPagesLine(const std::string& folder, std::size_t subfolders);

// The counts line's ending for count skipped pages sharing reason, naming the
// option that would take them; empty where no option does.
std::string SkipHintText(convert::SkipReason reason, std::size_t count);

// The error line for a folder or entry a walk could not read, whole.
std::string UnreadableLine(const platform::Unreadable& entry);

// Why a name that is not UTF-8 stayed as it was ("its encoding is unsure"),
// wanted being the path it would have taken.
std::string NameKeptText(convert::NameKept kept, const std::string& wanted);

// The notes a converted or saved file's line ends with, in brackets ("" when
// there are none): runs repaired, references written, a page left without a
// declaration, links kept under an absolute base, a name that kept its case
// or stayed outside UTF-8.
std::string NotesText(const convert::RecodeResult& result);

}  // namespace cli
