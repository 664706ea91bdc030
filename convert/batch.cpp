#include "convert/batch.h"

#include <cstring>
#include <utility>

#include "convert/journal/content_hash.h"
#include "convert/links/lower_cased_path.h"
#include "convert/links/run_links.h"
#include "convert/page/charset_meta.h"
#include "convert/page/markup_context.h"
#include "convert/page/page_encoding.h"
#include "convert/page/transcode.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "textlib/byte_maps.h"

namespace convert {

SkipReason LoadPage(const std::string& path, Document& doc, std::string* content_hash) {
  std::optional<std::string> raw = platform::ReadRegularFile(path, kBatchPageLimit);
  if (!raw) return platform::IdentityOf(path) ? SkipReason::kNotAFile : SkipReason::kNoSuchFile;
  if (std::memchr(raw->data(), '\0', raw->size()) != nullptr) return SkipReason::kHoldsZeroByte;
  if (content_hash != nullptr) *content_hash = ContentHash(*raw);
  doc.SetKind(PageKindOf(path));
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

bool Convertible(Charset from, const RecodeSettings& settings) {
  return from != settings.target &&
         (!settings.letters_only || textlib::LetterRecodingBetween(from, settings.target));
}

SkipReason ConvertText(Charset from, const RecodeSettings& settings, PageKind kind, Document& doc,
                       RecodeResult& result) {
  if (settings.letters_only) {
    doc.RecodeText(*textlib::LetterRecodingBetween(from, settings.target));
    return SkipReason::kNone;
  }
  std::string out;
  std::vector<Declaration> metas = doc.Metas();
  const SkipReason reason = ConvertInto(from, settings, kind, doc.Text(), out, result, &metas);
  if (reason == SkipReason::kNone) doc.ReplaceKnowingMetas(std::move(out), std::move(metas));
  return reason;
}

SkipReason ConvertInto(Charset from, const RecodeSettings& settings, PageKind kind,
                       std::string_view text, std::string& out, RecodeResult& result,
                       std::vector<Declaration>* metas) {
  if (settings.letters_only) {
    // The byte maps move no byte: the metas stay where they are.
    out.assign(text);
    RecodeLetters(*textlib::LetterRecodingBetween(from, settings.target), out);
    return SkipReason::kNone;
  }
  Transcoded converted;
  std::vector<std::size_t> bounds =
      metas != nullptr ? LabelBounds(*metas) : std::vector<std::size_t>{};
  TranscodeInto(text, from, settings.target, kind, out, converted, bounds);
  if (metas != nullptr) MoveLabels(*metas, bounds);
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
// why it cannot be.
void Convert(const std::string& path, const RecodeSettings& settings, Document& doc,
             RecodeResult& result) {
  const Source source = ChooseSource(doc, settings.detect_encoding);
  result.undeclared = !source.from;
  if (!source.from || (*source.from == settings.target && !source.by_content)) return;
  // Already in the target, only its declaration was wrong or missing; or
  // letters only, where no byte map leads.
  if (*source.from != settings.target) {
    if (!Convertible(*source.from, settings)) return;
    result.reason = ConvertText(*source.from, settings, PageKindOf(path), doc, result);
    if (result.reason != SkipReason::kNone) {
      result.outcome = Outcome::kSkipped;
      return;
    }
  }
  if (source.by_content) {
    DeclareCharset(doc, settings.target);
  } else {
    doc.RewriteCharset(settings.target);
  }
  result.outcome = Outcome::kConverted;
}

// Points the page's references to renamed files at their new names.
void RewriteLinks(const RecodeSettings& settings, Document& doc, RecodeResult& result) {
  if (settings.links == nullptr) return;
  std::string rewritten;
  result.links = RewriteRunLinks(*settings.links, doc.Text(), result.saved_path, rewritten,
                                 &result.absolute_base);
  if (result.links != 0) doc.Replace(std::move(rewritten));
}

}  // namespace

PreparedSave PrepareSave(const std::string& path, const RecodeSettings& settings, Document& doc) {
  PreparedSave prepared;
  RecodeResult& result = prepared.result;
  Convert(path, settings, doc, result);
  if (result.outcome == Outcome::kSkipped) return prepared;
  if (settings.lowercase_names) {
    CasedPath cased = LowerCaseFileName(path);
    result.saved_path = std::move(cased.path);
    result.name_case_kept = cased.case_kept;
  } else {
    result.saved_path = path;
  }
  RewriteLinks(settings, doc, result);
  const bool renamed = result.saved_path != path;
  // Known from the load, without comparing: rewriting would change nothing
  // but the file's identity and time.
  if (!renamed && doc.AsTaken()) {
    result.outcome = Outcome::kLeftAsIs;
    result.declared = doc.DetectCharset();
    return prepared;
  }
  if (settings.dry_run) {
    renamed ? platform::CheckRenamable(path, result.saved_path) : platform::CheckReplaceable(path);
  } else if (renamed) {
    prepared.pending = platform::PrepareReplaceRenamed(path, result.saved_path, doc.Text());
  } else {
    prepared.pending = platform::PrepareReplace(path, doc.Text());
  }
  return prepared;
}

RecodeResult ConvertLoaded(const std::string& name, const RecodeSettings& settings, Document& doc) {
  RecodeResult result;
  Convert(name, settings, doc, result);
  return result;
}

}  // namespace convert
