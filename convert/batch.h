// The batch's work on one listed file: load it, convert it when it declares the
// other encoding, write it back. The window and the command line both run it,
// so they write the same bytes for the same file and target.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/links/link_rewrite.h"
#include "convert/links/lower_cased_path.h"
#include "convert/links/name_plan.h"
#include "convert/page/charset.h"
#include "convert/page/document.h"
#include "convert/page/markup_context.h"
#include "convert/page/transcode.h"
#include "convert/run_options.h"
#include "convert/server/site_server.h"
#include "platform/file_io.h"

namespace convert {

enum class Outcome {
  kConverted,
  kSaved,         // written back with nothing to convert (its line breaks, its name)
  kAlreadyRight,  // already as it would be written: nothing written, nothing journaled
  kSkipped,
};

// Why a listed file was left alone.
enum class SkipReason {
  kNone,
  kNoSuchFile,     // nothing under that name, or a link to nothing
  kNotAFile,       // a folder, a device, a pipe or a socket
  kHoldsZeroByte,  // no text page: saving it would cut it short
  kInvalidUtf8,    // declares UTF-8, but its bytes are not UTF-8
  kNoEscapeFits,   // a character the target lacks stands where no escape fits
  // The server sends it as another encoding than the target, by a line the
  // run cannot rewrite.
  kServedOtherwise,
  // Its content surely reads as another encoding than it declares, and the
  // run was asked neither to follow the content nor the declaration.
  kReadsOtherwise,
  // Declares nothing, and its content reads as nothing sure (the filter).
  kUndeclaredUnsure,
};

struct RunPlan;  // convert/run_setup.h: what a run prepared before its first write

struct RecodeResult {
  Outcome outcome = Outcome::kSaved;
  SkipReason reason = SkipReason::kNone;
  // Where the text went (or would go on a dry run); empty when skipped,
  // unless a run moving names to UTF-8 wrote the page there unconverted,
  // only its name and links following.
  std::string saved_path;
  // Characters written as references (converted pages).
  std::size_t references = 0;
  // Links rewritten to the new names of renamed files.
  std::size_t links = 0;
  // Runs of text decoded twice that were repaired.
  std::size_t repaired = 0;
  // For kNoEscapeFits: the character.
  char32_t unwritable = 0;
  // For kReadsOtherwise: what it declares and what it reads as.
  std::optional<Charset> declares, reads_as;
  // For kServedOtherwise: the server's line (ServedText).
  std::string served;
  // What the page itself declared as it was read, if anything (for kAlreadyRight
  // as it stays), what the web server sends it as, and the encoding it was
  // read in (by its declarations or, detecting, by its content).
  std::optional<Charset> declared;
  std::optional<Charset> served_as;
  std::optional<Charset> read_in;
  // Written (or left) declaring no encoding.
  bool undeclared = false;
  // Its links were left alone: an absolute <base href> points them elsewhere.
  bool absolute_base = false;
  // Saved under its own name although asked to lower-case it: the name's
  // encoding could not be read with confidence.
  bool name_case_kept = false;
  // Moving names to UTF-8: why the name stayed as it was, and the path it
  // would have taken (for a clash).
  NameKept name_kept = NameKept::kNo;
  std::string wanted_path;
};

// The largest page the batch converts, held whole; a longer one fails with
// "Text exceeds memo capacity" (the filter streams a page of any length).
inline constexpr std::size_t kBatchPageLimit = kPageReadLimit;

// True when a page in from is converted into options.target: another
// encoding, and with letters_only Windows-1251 and KOI8-R. Never without a
// target.
bool Convertible(Charset from, const RunOptions& options);

// The conversion step of every page, whole or a piece of it: doc's text from
// a Convertible encoding into the target, its declarations left to the
// caller. kNone once converted (result.references counted up); otherwise why
// the page is left alone (result.unwritable set for kNoEscapeFits), doc then
// unchanged.
SkipReason ConvertText(Charset from, const RunOptions& options, PageKind kind, Document& doc,
                       RecodeResult& result);
// The same for text held elsewhere, converted into out (whose room is kept
// for the next call); out is undefined unless kNone. metas, the text's <meta>
// declarations when given, are carried through to where they stand in out,
// their labels already written in the target's name. known: escapes known
// at offsets of text (TranscodeInto).
SkipReason ConvertInto(Charset from, const RunOptions& options, PageKind kind,
                       std::string_view text, std::string& out, RecodeResult& result,
                       std::vector<Declaration>* metas = nullptr,
                       std::span<const KnownEscape> known = {});

// One file's work in two steps. LoadPage gives the reason to skip the file
// (doc then unchanged), or kNone once doc holds it. PrepareSave converts the
// loaded text when the page declares another encoding than the target
// (convert/page/transcode.h) and rewrites its declarations, then writes it to a
// temporary file, to be put in place by committing pending (under the
// lower-cased name when asked, the old name then removed; nothing to commit on
// a dry run, when the text cannot be converted: the result then says why it
// is skipped, and doc keeps the page as loaded, or when the file already holds
// exactly what would be written: kAlreadyRight). Both throw platform::FileError
// with the message of the failing read or write; the file is then left whole.
// With content_hash, LoadPage also sets it to the ContentHash of the bytes
// as they stood on disk, for the undo journal. With keep_no_page, a file
// skipped for a zero byte is still taken into doc, byte for byte, for
// PrepareMoveWhole. breaks says whether the page's line breaks become CR LF
// or stay as they are. With held, the page stays open there, for its
// replacement to check that it replaces what was read.
// With server, a page that holds zero bytes and no byte-order mark is taken
// all the same when the server sends it as UTF-16, as a browser reads it.
SkipReason LoadPage(const std::string& path, Document& doc, std::string* content_hash = nullptr,
                    bool keep_no_page = false, LineBreaks breaks = LineBreaks::kCrLf,
                    platform::HeldFile* held = nullptr, const SiteServer* server = nullptr);

// PrepareSave's conversion alone, for a page that is not a file: name gives
// its kind (convert/page/markup_context.h).
RecodeResult ConvertLoaded(const std::string& name, const RunOptions& options, Document& doc);

struct PreparedSave {
  RecodeResult result;
  platform::PendingReplace pending;
};
// plan: the run's renames (none when null).
PreparedSave PrepareSave(const std::string& path, const RunOptions& options, Document& doc,
                         const RunPlan* plan = nullptr);

// A file holding a zero byte is no page, yet a run moving names to UTF-8
// moves it all the same, its bytes untouched (an image, say): the run's pages
// already point at its new name. doc holds its bytes as LoadPage took them
// with keep_no_page, to be put in place by committing pending. When its name
// stays, the result says it is skipped and there is nothing to commit.
PreparedSave PrepareMoveWhole(const std::string& path, const RunOptions& options,
                              const Document& doc, const RunPlan* plan);

}  // namespace convert
