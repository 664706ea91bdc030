#include "convert/batch.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "convert/journal/content_hash.h"
#include "convert/links/lower_cased_path.h"
#include "convert/links/run_links.h"
#include "convert/page/charset_meta.h"
#include "convert/page/markup_context.h"
#include "convert/page/page_encoding.h"
#include "convert/page/transcode.h"
#include "convert/repair_step.h"
#include "convert/run_setup.h"
#include "convert/server/php_declarations.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "textlib/byte_maps.h"
#include "textlib/char_class.h"
#include "textlib/encodings.h"

namespace convert {

namespace {

// A server sends its default charset with any file: an image listed with the
// pages is no UTF-16 page whatever it says. These names are text pages.
bool NamesTextPage(const std::string& path) {
  std::string name = platform::NamePart(path);
  for (char& c : name) c = textlib::LowerAscii(c);
  for (const std::string_view ext :
       {".htm", ".html", ".shtml", ".xhtml", ".php", ".css", ".js", ".txt", ".text"}) {
    if (name.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace

SkipReason LoadPage(const std::string& path, Document& doc, std::string* content_hash,
                    bool keep_no_page, LineBreaks breaks, platform::HeldFile* held,
                    const SiteServer* server) {
  std::optional<std::string> raw =
      platform::ReadRegularFile(path, kBatchPageLimit, doc.TakeRoom(), held);
  if (!raw) return platform::IdentityOf(path) ? SkipReason::kNotAFile : SkipReason::kNoSuchFile;
  // A UTF-16 page holds zero bytes, and its byte-order mark says so.
  // A UTF-16 page holds zero bytes: its byte-order mark says so, or the
  // server that sends it as UTF-16.
  const std::optional<Charset> marked = ByteOrderMarkCharset(*raw);
  const bool zero = std::memchr(raw->data(), '\0', raw->size()) != nullptr;
  bool utf16 = NamesUtf16(marked);
  if (zero && !marked && server != nullptr && NamesTextPage(path)) {
    const std::optional<ServedDeclaration> served = server->ServedFor(path, {});
    utf16 = served && NamesUtf16(served->names);
  }
  const bool no_page = zero && !utf16;
  if (no_page && !keep_no_page) return SkipReason::kHoldsZeroByte;
  if (content_hash != nullptr) *content_hash = ContentHash(*raw);
  if (no_page) {
    doc.Replace(std::move(*raw));  // as it stands: no line break or byte changed
    return SkipReason::kHoldsZeroByte;
  }
  doc.SetKind(PageKindOf(path));
  if (breaks == LineBreaks::kKept || utf16) {  // UTF-16's line breaks are read once decoded
    doc.TakeAsIs(std::move(*raw));
    return SkipReason::kNone;
  }
  if (raw->size() <= kMemoCapacity / 2) {
    doc.Take(std::move(*raw));  // within the capacity even with every break doubled
    return SkipReason::kNone;
  }
  // A long page may pass the capacity once its breaks are CR LF: it is held
  // all the same, as the page it converts into may be.
  std::string text = NormalizeLineBreaks(*raw);
  // Normalising only ever adds bytes: the same length means the same text.
  if (text.size() == raw->size() && text.size() <= kMemoCapacity) {
    doc.Take(std::move(*raw));
  } else {
    doc.Replace(std::move(text));
  }
  return SkipReason::kNone;
}

bool Convertible(Charset from, const RunOptions& options) {
  // A page in the replacement encoding reads as one U+FFFD: nothing to keep.
  return options.target && from != *options.target && from != Charset::kReplacement &&
         (!options.letters_only || textlib::LetterRecodingBetween(from, *options.target));
}

SkipReason ConvertText(Charset from, const RunOptions& options, PageKind kind, Document& doc,
                       RecodeResult& result) {
  if (from == Charset::kUtf16Le || from == Charset::kUtf16Be) {
    // Converted from its UTF-8, where its declarations are found; a page
    // left as it is keeps its bytes.
    std::string raw = doc.Text();
    if (!doc.DecodeUtf16(from)) return SkipReason::kHoldsZeroByte;
    if (*options.target == Charset::kUtf8) return SkipReason::kNone;
    const SkipReason reason = ConvertText(Charset::kUtf8, options, kind, doc, result);
    if (reason != SkipReason::kNone) doc.Replace(std::move(raw));
    return reason;
  }
  if (options.letters_only) {
    doc.RecodeText(*textlib::LetterRecodingBetween(from, *options.target));
    return SkipReason::kNone;
  }
  // Written over, not cleared: only what the page outgrows is filled first.
  // The room the page was read into is left for the next page's reading.
  std::string out = doc.TakeRoom(doc.Text().size() + doc.Text().size() / 8 + 64);
  std::vector<Declaration> metas = doc.Metas();
  const SkipReason reason = ConvertInto(from, options, kind, doc.Text(), out, result, &metas);
  if (reason == SkipReason::kNone) doc.ReplaceKnowingMetas(std::move(out), std::move(metas));
  return reason;
}

SkipReason ConvertInto(Charset from, const RunOptions& options, PageKind kind,
                       std::string_view text, std::string& out, RecodeResult& result,
                       std::vector<Declaration>* metas, std::span<const KnownEscape> known) {
  if (options.letters_only) {
    // The byte maps move no byte: the metas stay where they are.
    out.assign(text);
    RecodeLetters(*textlib::LetterRecodingBetween(from, *options.target), out);
    return SkipReason::kNone;
  }
  Transcoded converted;
  std::vector<std::size_t> bounds;
  // The metas' labels are written in the target's name as the text goes by,
  // rather than by a second pass over the converted page.
  std::vector<std::uint8_t> relabel;
  if (metas != nullptr) {
    bounds = LabelBounds(*metas);
    for (const Declaration& d : *metas) relabel.push_back(Relabels(d, text, *options.target));
  }
  TranscodeInto(text, from, *options.target, kind, out, converted, bounds,
                {relabel, textlib::EncodingOf(*options.target).name}, known);
  if (metas != nullptr) {
    MoveLabels(*metas, bounds);
    for (std::size_t k = 0; k < metas->size(); ++k) {
      if (relabel[k] != 0) (*metas)[k].names = *options.target;
    }
  }
  switch (converted.failure) {
    case TranscodeFailure::kNone:
      break;
    case TranscodeFailure::kInvalidUtf8:
      return SkipReason::kInvalidUtf8;
    case TranscodeFailure::kNoEscape:
      result.unwritable = converted.unwritable;
      return SkipReason::kNoEscapeFits;
  }
  result.references += converted.references;
  return SkipReason::kNone;
}

namespace {

// Converts the loaded page from its source encoding to the target, or says
// why it cannot be; repairs text decoded twice first when asked. The plan's
// server, when given, tells what the web server sends the page as.
void Convert(const std::string& path, const RunOptions& options, const RunPlan* plan, Document& doc,
             RecodeResult& result) {
  const SiteServer* server = plan != nullptr ? plan->server.get() : nullptr;
  // Its server lines are made to name the target once the pages are done.
  const bool server_follows = plan != nullptr && plan->brings_server_in_line;
  std::optional<ServedDeclaration> served;
  if (server != nullptr) served = server->ServedFor(path, doc.Text());
  const std::optional<Charset> served_as = served ? served->names : std::nullopt;
  // A UTF-16 page's bytes are read by no repair: they are text once decoded.
  const bool utf16 = NamesUtf16(ByteOrderMarkCharset(doc.Text())) || NamesUtf16(served_as);
  const bool repairing = options.repair && !options.letters_only && !utf16;
  // The content is read whenever it may overrule or contradict the
  // declaration: a run never makes a page worse in silence.
  const bool reading =
      repairing || (!options.letters_only && options.target.has_value() && !options.by_declaration);
  std::optional<PageEncoding> page;
  // Only to refuse a surely wrong declaration, the opening tells enough: a
  // long page costs no more than a usual one.
  const ContentRead read =
      options.detect || repairing ? ContentRead::kWhole : ContentRead::kOpening;
  if (reading) page = EncodingOfPage(doc, served_as, read);
  const Source source =
      page ? ChooseSource(*page, options.detect) : ChooseSource(doc, options.detect, served_as);
  // A page kept in its encoding is not left undeclared by a conversion.
  result.undeclared = !source.from && options.target.has_value();
  result.declared = doc.DetectCharset();
  result.served_as = served_as;
  result.read_in = source.from;
  const bool converting = options.target.has_value() && source.from &&
                          *source.from != *options.target && Convertible(*source.from, options);
  // A repair reads the page itself: damage may read as another encoding.
  if (converting && !options.detect && !repairing && page && page->declared &&
      textlib::DeclarationLooksWrong(*page->declared, page->found)) {
    result.outcome = Outcome::kSkipped;
    result.reason = SkipReason::kReadsOtherwise;
    result.declares = page->declared;
    result.reads_as = textlib::CharsetOf(page->found.reading);
    return;
  }
  // The server would go on sending the page as its old encoding.
  if (options.target && served && !served->in_page &&
      (served->line.uncertain || (!server_follows && served_as && *served_as != *options.target &&
                                  (converting || source.by_content)))) {
    result.outcome = Outcome::kSkipped;
    result.reason = SkipReason::kServedOtherwise;
    result.served = ServedText(*served);
    return;
  }
  RepairStep repair{source.from, {}};
  if (repairing) {
    repair = RepairDoubleDecodedText(*page, source, converting, PageKindOf(path), doc, result);
  }
  if (!options.target) return;
  // A page already in the target still names it in every declaration.
  const std::optional<Charset> own = doc.DetectCharset();
  const bool declarations_differ = source.from && own && *own != *source.from;
  if (!source.from ||
      (*source.from == *options.target && !source.by_content && !declarations_differ)) {
    return;
  }
  // Already in the target, only its declaration was wrong or missing; or
  // letters only, where no byte map leads.
  if (*source.from != *options.target) {
    if (!converting) return;
    if (repair.text_in != *options.target) {
      result.reason = ConvertText(*repair.text_in, options, PageKindOf(path), doc, result);
    }
    if (result.reason != SkipReason::kNone) {
      if (!repair.loaded.empty()) doc.Replace(std::move(repair.loaded));
      result.outcome = Outcome::kSkipped;
      return;
    }
  }
  if (source.by_content || declarations_differ) {
    DeclareCharset(doc, *options.target);
  } else {
    doc.RewriteCharset(*options.target);
  }
  if (served && served->in_page) RewritePhpDeclarations(doc, *options.target);
  result.outcome = Outcome::kConverted;
}

// The run's renames as one file's work reads them.
struct RunRenames {
  const LinkRewriter* links = nullptr;  // null when the run renames nothing
  const NamePlan* names = nullptr;      // when names move to UTF-8
};

RunRenames RenamesOf(const RunPlan* plan) {
  return plan == nullptr ? RunRenames{} : RunRenames{plan->links.get(), plan->names.get()};
}

// Points the page's references to renamed files at their new names.
void RewriteLinks(const RunOptions& options, const RunRenames& renames, Document& doc,
                  RecodeResult& result) {
  if (renames.links == nullptr) return;
  std::string rewritten;
  // A UTF-8 name stands raw only in a page read as UTF-8 before and after.
  const bool page_utf8 = renames.names != nullptr &&
                         ChooseSource(doc, options.detect).from == Charset::kUtf8 &&
                         options.target.value_or(Charset::kUtf8) == Charset::kUtf8;
  result.links = RewriteRunLinks(*renames.links, doc.Text(), result.saved_path, rewritten,
                                 &result.absolute_base, page_utf8);
  if (result.links != 0) doc.Replace(std::move(rewritten));
}

// The path the page is saved under.
void ChooseSavedPath(const std::string& path, const RunOptions& options, const RunRenames& renames,
                     RecodeResult& result) {
  if (renames.names != nullptr) {
    const PlannedName planned = renames.names->OfFile(path);
    // The listed spelling of its folder is kept: only the name moves.
    result.saved_path = planned.to == planned.from
                            ? path
                            : platform::FolderPart(path) + platform::NamePart(planned.to);
    result.name_case_kept = planned.case_kept;
    result.name_kept = planned.kept;
    if (!planned.wanted.empty()) {
      result.wanted_path = platform::FolderPart(path) + platform::NamePart(planned.wanted);
    }
  } else if (options.lowercase_names) {
    CasedPath cased = LowerCaseFileName(path);
    result.saved_path = std::move(cased.path);
    result.name_case_kept = cased.case_kept;
  } else {
    result.saved_path = path;
  }
}

// Writes the text to a temporary file, to be put in place under the saved
// path by committing pending (the write only checked on a dry run).
void PrepareWrite(const std::string& path, const RunOptions& options, const Document& doc,
                  PreparedSave& prepared) {
  const std::string& saved = prepared.result.saved_path;
  const bool renamed = saved != path;
  if (options.dry_run) {
    renamed ? platform::CheckRenamable(path, saved) : platform::CheckReplaceable(path);
  } else if (renamed) {
    prepared.pending =
        platform::PrepareReplaceRenamed(path, saved, doc.Text(), DurabilityOf(options));
  } else {
    prepared.pending = platform::PrepareReplace(path, doc.Text(), DurabilityOf(options));
  }
}

// A page the run cannot convert still follows the names: it moves to the new
// name every other page already points at, and its own links follow; the
// rest of its text stays as it was read.
void FollowNamesUnconverted(const std::string& path, const RunOptions& options, const Document& doc,
                            PreparedSave& prepared) {
  RecodeResult& result = prepared.result;
  if (result.saved_path == path && result.links == 0) {
    result.saved_path.clear();
    return;
  }
  PrepareWrite(path, options, doc, prepared);
}

}  // namespace

PreparedSave PrepareSave(const std::string& path, const RunOptions& options, Document& doc,
                         const RunPlan* plan) {
  const RunRenames renames = RenamesOf(plan);
  PreparedSave prepared;
  RecodeResult& result = prepared.result;
  ChooseSavedPath(path, options, renames, result);
  // Links to names moved to UTF-8 are rewritten before the conversion: the
  // escapes they take read the same in every encoding.
  if (renames.names != nullptr) RewriteLinks(options, renames, doc, result);
  Convert(path, options, plan, doc, result);
  if (result.outcome == Outcome::kSkipped) {
    if (renames.names != nullptr) {
      FollowNamesUnconverted(path, options, doc, prepared);
    } else {
      result.saved_path.clear();
    }
    return prepared;
  }
  if (renames.names == nullptr) RewriteLinks(options, renames, doc, result);
  const bool renamed = result.saved_path != path;
  // Known from the load, without comparing: rewriting would change nothing
  // but the file's identity and time. A page kept in its encoding (following
  // names, or repaired) is written only when its name, its links or its text
  // change.
  const bool nothing_changed = !options.target && result.repaired == 0 && result.links == 0;
  if (!renamed && (doc.AsTaken() || nothing_changed)) {
    result.outcome = Outcome::kAlreadyRight;
    result.declared = doc.DetectCharset();
    return prepared;
  }
  PrepareWrite(path, options, doc, prepared);
  return prepared;
}

PreparedSave PrepareMoveWhole(const std::string& path, const RunOptions& options,
                              const Document& doc, const RunPlan* plan) {
  const RunRenames renames = RenamesOf(plan);
  PreparedSave prepared;
  RecodeResult& result = prepared.result;
  result.outcome = Outcome::kSkipped;
  result.reason = SkipReason::kHoldsZeroByte;
  ChooseSavedPath(path, options, renames, result);
  if (result.saved_path == path) {
    result.saved_path.clear();
    return prepared;
  }
  result.outcome = Outcome::kSaved;
  result.reason = SkipReason::kNone;
  PrepareWrite(path, options, doc, prepared);
  return prepared;
}

RecodeResult ConvertLoaded(const std::string& name, const RunOptions& options, Document& doc) {
  RecodeResult result;
  Convert(name, options, nullptr, doc, result);
  return result;
}

}  // namespace convert
