// The batch's work on one listed file: load it, convert it when it declares the
// other encoding, write it back. The window and the command line both run it,
// so they write the same bytes for the same file and target.
#pragma once

#include <string>

#include "convert/charset.h"
#include "convert/document.h"

namespace convert {

enum class Outcome { kConverted, kUnchanged, kSkipped };

// Why a listed file was left alone.
enum class SkipReason {
  kNone,
  kNoSuchFile,     // nothing under that name, or a link to nothing
  kNotAFile,       // a folder, a device, a pipe or a socket
  kHoldsZeroByte,  // no text page: saving it would cut it short
};

struct RecodeSettings {
  Charset target = kWindows1251;
  bool lowercase_names = false;  // save under the lower-cased file name
  bool dry_run = false;          // decide everything, check the write, write nothing
};

struct RecodeResult {
  Outcome outcome = Outcome::kUnchanged;
  SkipReason reason = SkipReason::kNone;
  // Where the text went (or would go on a dry run); empty when skipped.
  std::string saved_path;
};

// The path with only its file name lower-cased: by the Unicode rules for a
// UTF-8 name, by the Windows-1251 case map for any other.
std::string LowerCasedPath(const std::string& path);

// Loads path into doc; when the page declares the other encoding than the
// target, recodes it and rewrites its declaration; then writes the text back,
// converted or not (under the lower-cased name when asked, the old name then
// removed). A skipped file is not touched and doc keeps its text. Throws
// platform::FileError with the message of the failing read or write; the file
// is then left whole.
RecodeResult RecodeFile(const std::string& path, const RecodeSettings& settings, Document& doc);

// RecodeFile in its two steps, for a caller that shows what doc holds between
// them. LoadPage gives the reason to skip the file (doc then unchanged), or
// kNone once doc holds it; ConvertAndSave does the rest on the loaded text.
SkipReason LoadPage(const std::string& path, Document& doc);
RecodeResult ConvertAndSave(const std::string& path, const RecodeSettings& settings, Document& doc);

}  // namespace convert
